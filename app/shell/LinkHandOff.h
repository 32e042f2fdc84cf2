#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How a later launch of the app hands its links to the one already running:
// the running app listens on a local socket of the user's; a later launch
// connects, writes each link on a line of its own and exits.
//
// The socket lies in $XDG_RUNTIME_DIR (absolute, a folder of the user's and
// closed to others), else in a folder /tmp/quillmere-<uid> of mode 0700 that
// the app makes and checks. The server takes connections only from
// processes of its own user (the peer's credentials), and a line longer than
// `maximumLinkBytes` ends the connection: nobody else can steer the app, and
// no peer can make it hold more than a line.
class LinkHandOff final : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype maximumLinkBytes = 128;
  static constexpr const char* socketFileName = "app.quillmere.Quillmere.links";

  // The socket's path for this user; none when no safe folder can be had.
  static std::optional<std::string> socketPath(const std::map<std::string, std::string>& environment);

  // Sends the links to the app listening at `path`; false when none listens
  // there (or it did not take them within `timeoutMilliseconds`).
  static bool forward(const std::string& path, const std::vector<std::string>& links, int timeoutMilliseconds = 2000);

  // Whether the process at the other end of a connected local socket runs
  // as this process's user.
  static bool peerIsSameUser(qintptr socketDescriptor);

  // `received` gets each link, in order. The socket file is closed to other
  // users unless `access` says otherwise (tests open it up to reach the
  // credential check).
  LinkHandOff(std::string path, std::function<void(const std::string&)> received, QObject* parent = nullptr,
              QLocalServer::SocketOptions access = QLocalServer::UserAccessOption);
  ~LinkHandOff() override;

  // Listens, replacing a socket file that no app serves any more; false
  // when the socket cannot be had.
  bool listen();
  const std::string& path() const { return path_; }

 private:
  void accept();

  std::string path_;
  std::function<void(const std::string&)> received_;
  QLocalServer server_;
};
