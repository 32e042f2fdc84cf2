#include "app/shell/LinkHandOff.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "ui/foundations/program/DebugLog.h"
#include "app/shell/LinkReceiver.h"

namespace {

// A folder that only this user can enter: ours, a real folder (not a link),
// no access for group or others. Empty when it is, else what is wrong.
std::string folderProblem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return path + " cannot be read: " + std::strerror(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return path + " is a link";
  }
  if (!S_ISDIR(info.st_mode)) {
    return path + " is not a folder";
  }
  if (info.st_uid != ::geteuid()) {
    return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + " is open to other users (mode " + mode + ")";
  }
  return "";
}

// Makes the folder (mode 0700) when missing; then what is wrong with it, if
// anything. `made` is the folder where this call made it.
std::string madePrivateFolder(const std::string& path, std::optional<LinkHandOff::MadeFolder>* made = nullptr) {
  const bool making = ::mkdir(path.c_str(), 0700) == 0;
  if (!making && errno != EEXIST) {
    return path + " cannot be made: " + std::strerror(errno);
  }
  std::string problem = folderProblem(path);
  struct stat info {};
  if (made != nullptr && making && problem.empty() && ::lstat(path.c_str(), &info) == 0) {
    *made = LinkHandOff::MadeFolder{path, info.st_dev, info.st_ino};
  }
  return problem;
}

// The user's own folder for the socket under the cache folder: every folder
// from the cache folder down is made when missing and must be the user's
// and closed to others, so only the user can place anything there.
std::optional<std::string> cacheRuntimeFolder(const std::map<std::string, std::string>& environment,
                                              std::string& problem, std::optional<LinkHandOff::MadeFolder>& made) {
  std::string cache;
  if (const auto found = environment.find("XDG_CACHE_HOME"); found != environment.end() && found->second.starts_with('/')) {
    cache = found->second;
  } else if (const auto home = environment.find("HOME"); home != environment.end() && home->second.starts_with('/')) {
    cache = home->second + "/.cache";
  } else {
    problem = "no cache folder (neither XDG_CACHE_HOME nor HOME is an absolute path)";
    return std::nullopt;
  }
  // The cache folder itself may be open to others for reading; nobody else
  // may write to it.
  struct stat info {};
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = cache + " cannot be made: " + std::strerror(errno);
    return std::nullopt;
  }
  if (::lstat(cache.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 022) != 0) {
    problem = cache + " is not a folder that only this user can write to";
    return std::nullopt;
  }
  if (std::string wrong = madePrivateFolder(cache + "/Quillmere"); !wrong.empty()) {
    problem = std::move(wrong);
    return std::nullopt;
  }
  if (std::string wrong = madePrivateFolder(cache + "/Quillmere/runtime", &made); !wrong.empty()) {
    problem = std::move(wrong);
    return std::nullopt;
  }
  return cache + "/Quillmere/runtime";
}

QByteArray databaseLineStart() {
  return {LinkHandOff::databaseLineStart.data(), static_cast<qsizetype>(LinkHandOff::databaseLineStart.size())};
}

// The first line the app wrote on a connection.
struct FirstLine {
  // The database it names; none when the line names none.
  std::optional<std::string> database;
  // The app closed the connection before it wrote the line.
  bool closed = false;
};

// The database a first line names: "database " and an absolute path,
// percent-encoded, then the line feed.
std::optional<std::string> namedDatabase(const QByteArray& line) {
  const QByteArray start = databaseLineStart();
  if (!line.startsWith(start) || !line.endsWith('\n')) {
    return std::nullopt;
  }
  const QByteArray path = QByteArray::fromPercentEncoding(line.mid(start.size(), line.size() - start.size() - 1));
  if (!path.startsWith('/') || path.contains('\0')) {
    return std::nullopt;
  }
  return path.toStdString();
}

// Waits until the deadline for the app's first line, reading no more than
// the line may hold.
FirstLine readFirstLine(QLocalSocket& socket, int timeoutMilliseconds) {
  const QDeadlineTimer deadline(timeoutMilliseconds);
  while (!socket.canReadLine()) {
    if (socket.bytesAvailable() > LinkHandOff::maximumDatabaseLineBytes) {
      return {};
    }
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      return {std::nullopt, socket.state() != QLocalSocket::ConnectedState};
    }
  }
  return {namedDatabase(socket.readLine(LinkHandOff::maximumDatabaseLineBytes + 1)), false};
}

}  // namespace

LinkHandOff::SocketPlace LinkHandOff::socketPlace(const std::map<std::string, std::string>& environment,
                                                  const std::string& tmpFolder) {
  const auto runtime = environment.find("XDG_RUNTIME_DIR");
  if (runtime != environment.end() && runtime->second.starts_with('/') && folderProblem(runtime->second).empty()) {
    return {runtime->second + "/" + socketFileName, "", std::nullopt};
  }
  const std::string folder = tmpFolder + "/quillmere-" + std::to_string(::geteuid());
  std::optional<MadeFolder> made;
  std::string problem = madePrivateFolder(folder, &made);
  if (problem.empty()) {
    return {folder + "/" + socketFileName, "", made};
  }
  // A folder someone else made (or a link, or one opened up since) is not
  // used; the user's own one under the cache folder stands in.
  std::string cacheProblem;
  if (const auto own = cacheRuntimeFolder(environment, cacheProblem, made)) {
    std::string path = *own + "/" + socketFileName;
    // A socket's path must fit the address (107 bytes and the NUL).
    if (path.size() < sizeof(sockaddr_un{}.sun_path)) {
      return {std::move(path), problem, made};
    }
    cacheProblem = *own + " is too long a path for a socket";
  }
  SocketPlace none{std::nullopt, problem + "; " + cacheProblem, made};
  // A folder made for a socket that cannot be had is of no use.
  removeMadeFolder(none);
  return {std::nullopt, none.problem, std::nullopt};
}

bool LinkHandOff::removeMadeFolder(const SocketPlace& place) {
  if (!place.made) {
    return false;
  }
  struct stat info {};
  // rmdir takes only an empty folder and never follows a link; the look
  // before it keeps to the very folder made.
  return ::lstat(place.made->path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         info.st_dev == place.made->device && info.st_ino == place.made->inode &&
         ::rmdir(place.made->path.c_str()) == 0;
}

std::optional<std::string> LinkHandOff::socketPath(const std::map<std::string, std::string>& environment) {
  return socketPlace(environment).path;
}

LinkHandOff::HandOver LinkHandOff::handOver(const std::string& path, const std::vector<std::string>& links,
                                            const std::optional<std::string>& database, int timeoutMilliseconds) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(timeoutMilliseconds)) {
    return {};
  }
  std::string running;
  if (database) {
    const FirstLine told = readFirstLine(socket, timeoutMilliseconds);
    if (told.closed) {
      return {};
    }
    if (!told.database) {
      return {HandOver::Result::databaseUntold, ""};
    }
    if (!sameDatabase(*database, *told.database)) {
      return {HandOver::Result::otherDatabase, *told.database};
    }
    running = *told.database;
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
      return {};
    }
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(timeoutMilliseconds);
  }
  return {HandOver::Result::handedOver, running};
}

bool LinkHandOff::sameDatabase(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(first, second, error)) {
    return true;
  }
  const auto resolved = [](const std::string& path) {
    std::error_code failed;
    const fs::path canonical = fs::weakly_canonical(path, failed);
    return failed ? fs::path(path).lexically_normal() : canonical;
  };
  return resolved(first) == resolved(second);
}

bool LinkHandOff::peerIsSameUser(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::geteuid();
}

LinkHandOff::LinkHandOff(std::string path, const std::string& database,
                         std::function<void(const std::string&)> received, QObject* parent,
                         QLocalServer::SocketOptions access)
    : QObject(parent),
      path_(std::move(path)),
      databaseLine_(::databaseLineStart() + QByteArray::fromStdString(database).toPercentEncoding("/") + "\n"),
      received_(std::move(received)) {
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
    // Told only to the user's own processes: which database the app shows.
    socket->write(databaseLine_);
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
