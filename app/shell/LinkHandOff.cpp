#include "app/shell/LinkHandOff.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "ui/shell/DebugLog.h"
#include "app/shell/LinkReceiver.h"

namespace {

// A folder that only this user can enter: ours, a real folder, no access for
// group or others.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> LinkHandOff::socketPath(const std::map<std::string, std::string>& environment) {
  const auto runtime = environment.find("XDG_RUNTIME_DIR");
  if (runtime != environment.end() && runtime->second.starts_with('/') && isPrivateFolder(runtime->second)) {
    return runtime->second + "/" + socketFileName;
  }
  const std::string folder = "/tmp/quillmere-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::nullopt;
  }
  // A folder someone else made, or one opened up since, is not used.
  if (!isPrivateFolder(folder)) {
    return std::nullopt;
  }
  return folder + "/" + socketFileName;
}

bool LinkHandOff::forward(const std::string& path, const std::vector<std::string>& links, int timeoutMilliseconds) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(timeoutMilliseconds)) {
    return false;
  }
  for (const std::string& link : links) {
    // Refused here as the receiving app would refuse it: an argument never
    // becomes two lines.
    if (!LinkReceiver::isURL(link)) {
      DebugLog::write("link ignored: not a URL");
      continue;
    }
    socket.write(QByteArray::fromStdString(link + "\n"));
  }
  socket.flush();
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) {
      return false;
    }
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(timeoutMilliseconds);
  }
  return true;
}

bool LinkHandOff::peerIsSameUser(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::geteuid();
}

LinkHandOff::LinkHandOff(std::string path, std::function<void(const std::string&)> received, QObject* parent,
                         QLocalServer::SocketOptions access)
    : QObject(parent), path_(std::move(path)), received_(std::move(received)) {
  server_.setSocketOptions(access);
  connect(&server_, &QLocalServer::newConnection, this, &LinkHandOff::accept);
}

LinkHandOff::~LinkHandOff() { server_.close(); }

bool LinkHandOff::listen() {
  const QString name = QString::fromStdString(path_);
  // Qt puts its socket in place by renaming, which would take the name from
  // an app that still serves it: ask first.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(500)) {
    return false;
  }
  // A file left by an app that ended without closing it: nobody answers there.
  QLocalServer::removeServer(name);
  return server_.listen(name);
}

void LinkHandOff::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!peerIsSameUser(socket->socketDescriptor())) {
      DebugLog::write("link hand-off refused: another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto connection = std::make_shared<Connection>();
    const auto consume = [this, socket, connection] {
      if (!connection->open) {
        return;
      }
      // Never more than the connection may still carry, plus one byte to
      // notice a peer that sends more.
      const QByteArray data = socket->read(maximumConnectionBytes - connection->bytes + 1);
      connection->bytes += data.size();
      connection->buffer.append(data);
      qsizetype end = 0;
      while ((end = connection->buffer.indexOf('\n')) >= 0 && end <= maximumLinkBytes) {
        const std::string link = connection->buffer.left(end).toStdString();
        connection->buffer.remove(0, end + 1);
        received_(link);
        if (++connection->links == maximumLinksPerConnection) {
          const bool more = !connection->buffer.isEmpty() || socket->bytesAvailable() > 0;
          close(*socket, *connection, more ? "link hand-off closed: more than 64 links" : std::string_view());
          return;
        }
      }
      if (end > maximumLinkBytes || (end < 0 && connection->buffer.size() > maximumLinkBytes)) {
        close(*socket, *connection, "link ignored: longer than 128 bytes");
      } else if (connection->bytes > maximumConnectionBytes) {
        close(*socket, *connection, "link hand-off closed: more than 8 KiB");
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, consume);
    // What came before the connection was taken.
    if (socket->bytesAvailable() > 0) {
      consume();
    }
  }
}

void LinkHandOff::close(QLocalSocket& socket, Connection& connection, std::string_view reason) {
  if (!reason.empty()) {
    DebugLog::write(reason);
  }
  connection.open = false;
  connection.buffer.clear();
  socket.abort();
}
