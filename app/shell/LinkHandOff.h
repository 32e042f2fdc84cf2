#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a later launch of the app hands its links to the one already running:
// the running app listens on a local socket of the user's; a later launch
// connects, writes each link on a line of its own and exits.
//
// On each connection it takes, the app first writes one line naming the
// database it shows ("database " and the path, percent-encoded). A later
// launch that asks for a database of its own (--db) reads that line and
// hands nothing over when the app shows another one; a launch that asks for
// none never reads it, so apps and launches from before the line was
// written still work with today's.
//
// The socket lies in $XDG_RUNTIME_DIR (absolute, a folder of the user's and
// closed to others), else in a folder /tmp/quillmere-<uid> of mode 0700 that
// the app makes and checks (the user's, a real folder, not a link, closed to
// others). Another user can make that name first in /tmp: the app then
// makes its folder under its cache folder ($XDG_CACHE_HOME, else
// ~/.cache, /Quillmere/runtime), which only the user can write to, and
// where neither can be had, single-instance is off, and the launch says why. The server takes connections only from
// processes of its own user (the peer's credentials). One connection carries
// at most `maximumLinksPerConnection` lines and `maximumConnectionBytes`
// bytes, and a line longer than `maximumLinkBytes` ends it: nobody else can
// steer the app, and no peer can keep it busy or make it hold more than a
// line.
class LinkHandOff final : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype maximumLinkBytes = 128;
  static constexpr int maximumLinksPerConnection = 64;
  static constexpr qsizetype maximumConnectionBytes = 8 * 1024;
  static constexpr const char* socketFileName = "app.quillmere.Quillmere.links";
  // The first line's start, and the most a later launch reads of that line.
  static constexpr std::string_view databaseLineStart = "database ";
  static constexpr qsizetype maximumDatabaseLineBytes = 16 * 1024;

  // A folder made for the socket (under /tmp, or the cache folder's
  // runtime folder), as it was made.
  struct MadeFolder {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const MadeFolder&, const MadeFolder&) = default;
  };
  // Where the socket lies, and what was found on the way.
  struct SocketPlace {
    // None when no safe folder can be had.
    std::optional<std::string> path;
    // Why the folder under /tmp was passed over, or why there is no path;
    // empty when the first choice was taken.
    std::string problem;
    // The socket's folder, where this choice made it (never
    // $XDG_RUNTIME_DIR, nor a folder that was there already).
    std::optional<MadeFolder> made;
  };
  // `tmpFolder` stands for /tmp in tests.
  static SocketPlace socketPlace(const std::map<std::string, std::string>& environment,
                                 const std::string& tmpFolder = "/tmp");
  // Removes the socket's folder that `place` made, once the launch is done
  // with it, while it is still that very folder (a real folder of the
  // user's, never a link) and empty: a folder that holds anything, another
  // user's files or a later app's socket and lock, stays. True when it went.
  static bool removeMadeFolder(const SocketPlace& place);
  // The socket's path for this user; none when no safe folder can be had.
  static std::optional<std::string> socketPath(const std::map<std::string, std::string>& environment);

  // What became of a hand-off.
  struct HandOver {
    enum class Result {
      // The running app took the links.
      handedOver,
      // Nobody listens there, the app closed the connection, or it did not
      // take the links in time.
      notAnswered,
      // The running app shows another database than the one asked for:
      // nothing was sent.
      otherDatabase,
      // The running app did not say which database it shows (one from
      // before it said so): nothing was sent.
      databaseUntold,
    };
    Result result = Result::notAnswered;
    // The database the running app shows, as it names it; empty unless told.
    std::string runningDatabase;

    friend bool operator==(const HandOver&, const HandOver&) = default;
  };

  // Sends the links to the app listening at `path`, each on a line of its
  // own, within `timeoutMilliseconds` for each step. With `database` (the
  // database this launch asks for), only when the app says it shows that
  // same file. A text that is no URL, a control character included, is not
  // sent: one line is always one whole argument.
  static HandOver handOver(const std::string& path, const std::vector<std::string>& links,
                           const std::optional<std::string>& database, int timeoutMilliseconds = 2000);
  // The hand-off of a launch that asks for no database: whether the app
  // took the links.
  static bool forward(const std::string& path, const std::vector<std::string>& links, int timeoutMilliseconds = 2000) {
    return handOver(path, links, std::nullopt, timeoutMilliseconds).result == HandOver::Result::handedOver;
  }
  // Whether two paths name the same database file: the same file where both
  // exist, else the same path once links and "." and ".." are resolved.
  static bool sameDatabase(const std::string& first, const std::string& second);

  // Whether the process at the other end of a connected local socket runs
  // as this process's user.
  static bool peerIsSameUser(qintptr socketDescriptor);

  // `database` is the database the app shows, named to later launches;
  // `received` gets each link, in order. The socket file is closed to other
  // users unless `access` says otherwise (tests open it up to reach the
  // credential check).
  LinkHandOff(std::string path, const std::string& database, std::function<void(const std::string&)> received,
              QObject* parent = nullptr, QLocalServer::SocketOptions access = QLocalServer::UserAccessOption);
  ~LinkHandOff() override;

  // Listens, replacing a socket file that no app serves any more; false
  // when the socket cannot be had.
  bool listen();
  const std::string& path() const { return path_; }

 private:
  // What one connection has carried so far.
  struct Connection {
    QByteArray buffer;
    qsizetype bytes = 0;
    int links = 0;
    bool open = true;
  };

  void accept();
  // Ends a connection; `reason`, when given, goes to the debug log.
  static void close(QLocalSocket& socket, Connection& connection, std::string_view reason);

  std::string path_;
  QByteArray databaseLine_;
  std::function<void(const std::string&)> received_;
  QLocalServer server_;
};
