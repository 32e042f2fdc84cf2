#include "app/shell/LinkHandOff.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/SingleApp.h"
#include "tests/support/TempDir.h"
#include "tests/ui/LogCapture.h"
#include "tests/support/Unprivileged.h"

namespace link_hand_off_test {

namespace fs = std::filesystem;

void turn() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
  }
}

// Runs `work` in a thread of its own, as another launch would, while this
// thread serves the app's side of the connection; returns when it is done.
void besideTheApp(const std::function<void()>& work) {
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create(work));
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  loop.exec();
  thread->wait();
  turn();
}

// A later launch's hand-off, made beside the app; `timeout` is generous for
// a loaded machine, since an answer ends the wait.
LinkHandOff::HandOver handOverBeside(const std::string& path, const std::vector<std::string>& links,
                                     const std::optional<std::string>& database, int timeout = 60000) {
  LinkHandOff::HandOver result;
  besideTheApp([&] { result = LinkHandOff::handOver(path, links, database, timeout); });
  return result;
}

class LinkHandOffTest : public ::testing::Test {
 protected:
  LinkHandOffTest() { fs::permissions(dir.path(), fs::perms::owner_all); }

  std::string path() const { return (dir / LinkHandOff::socketFileName).string(); }
  std::string database() const { return (dir / "q.sqlite").string(); }

  testing_support::TempDir dir;
  std::vector<std::string> received;
};

TEST_F(LinkHandOffTest, ALaterLaunchHandsItsLinksOverInOrder) {
  LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server.listen());
  EXPECT_TRUE(LinkHandOff::forward(path(), {"quillmere://section/week", "quillmere://finding/f-1"}));
  turn();
  EXPECT_EQ(received, (std::vector<std::string>{"quillmere://section/week", "quillmere://finding/f-1"}));
  // Nobody else listens while it does; with it gone, nobody answers.
  LinkHandOff second(path(), database(), [](const std::string&) {});
  EXPECT_FALSE(second.listen());
}

TEST_F(LinkHandOffTest, NobodyListeningMeansNoHandOffAndAStaleSocketIsReplaced) {
  EXPECT_FALSE(LinkHandOff::forward(path(), {"quillmere://section/week"}, 200));
  {
    LinkHandOff gone(path(), database(), [](const std::string&) {});
    ASSERT_TRUE(gone.listen());
  }
  // A socket file left behind by an app that ended.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);
  ASSERT_TRUE(fs::exists(path()));
  LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); });
  EXPECT_TRUE(server.listen());
  EXPECT_TRUE(LinkHandOff::forward(path(), {"quillmere://section/now"}));
  turn();
  EXPECT_EQ(received, (std::vector<std::string>{"quillmere://section/now"}));
}

TEST_F(LinkHandOffTest, ALineLongerThan128BytesEndsTheConnection) {
  LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server.listen());
  const std::string longest = "quillmere://finding/" + std::string(128 - 20, 'a');
  ASSERT_EQ(longest.size(), 128u);
  EXPECT_TRUE(LinkHandOff::forward(path(), {longest, longest + "b", "quillmere://section/week"}));
  turn();
  EXPECT_EQ(received, (std::vector<std::string>{longest}));
}

// Writes raw bytes to the server as another program of the user's might.
void sendRaw(const std::string& path, const QByteArray& bytes) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  ASSERT_TRUE(socket.waitForConnected(2000));
  socket.write(bytes);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
  }
  socket.disconnectFromServer();
}

TEST_F(LinkHandOffTest, AConnectionCarriesAFewLinksAndAFewKilobytesThenCloses) {
  struct Case {
    std::string line;
    int lines;
    size_t received;
    std::string logged;
  };
  const std::string longest = "quillmere://finding/" + std::string(128 - 20, 'a');
  for (const Case& c : {Case{"quillmere://section/now", 64, 64, ""},
                        Case{"quillmere://section/now", 1000, 64, "link hand-off closed: more than 64 links"},
                        // 63 full lines fit in 8 KiB; the 64th is cut off.
                        Case{longest, 64, 63, "link hand-off closed: more than 8 KiB"}}) {
    SCOPED_TRACE(c.line + " x" + std::to_string(c.lines));
    LogCapture log;
    received.clear();
    LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); });
    ASSERT_TRUE(server.listen());
    QByteArray bytes;
    for (int i = 0; i < c.lines; ++i) {
      bytes += QByteArray::fromStdString(c.line + "\n");
    }
    sendRaw(path(), bytes);
    turn();
    EXPECT_EQ(received, std::vector<std::string>(c.received, c.line));
    EXPECT_EQ(log.messages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
  }
}

TEST_F(LinkHandOffTest, AnArgumentWithALineBreakIsRefusedAndNeverSplit) {
  LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server.listen());
  LogCapture log;
  EXPECT_TRUE(LinkHandOff::forward(path(), {"quillmere://section/week\nquillmere://section/now",
                                            "quillmere://section/week\rquillmere://section/now",
                                            "quillmere://section/timeline"}));
  turn();
  EXPECT_EQ(received, std::vector<std::string>{"quillmere://section/timeline"});
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"link ignored: not a URL", "link ignored: not a URL"}));
}

TEST_F(LinkHandOffTest, AnotherUsersProcessIsRefused) {
  // The socket opened to everyone, so that only the credential check stands.
  fs::permissions(dir.path(), fs::perms::all);
  LinkHandOff server(path(), database(), [this](const std::string& link) { received.push_back(link); }, nullptr,
                     QLocalServer::WorldAccessOption);
  ASSERT_TRUE(server.listen());
  const std::string socketPath = path();
  const int status = testing_support::runUnprivileged([&socketPath] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      return 2;
    }
    const char line[] = "quillmere://section/week\n";
    const bool written = ::write(fd, line, sizeof(line) - 1) == static_cast<ssize_t>(sizeof(line) - 1);
    ::close(fd);
    return written ? 0 : 3;
  });
  ASSERT_EQ(status, 0);
  turn();
  EXPECT_TRUE(received.empty());
  // The user's own processes still get through.
  EXPECT_TRUE(LinkHandOff::forward(path(), {"quillmere://section/now"}));
  turn();
  EXPECT_EQ(received, (std::vector<std::string>{"quillmere://section/now"}));
}

TEST_F(LinkHandOffTest, TheSocketLivesInAPrivateFolderOnly) {
  const std::string runtime = dir.path().string();
  EXPECT_EQ(LinkHandOff::socketPath({{"XDG_RUNTIME_DIR", runtime}}), runtime + "/" + LinkHandOff::socketFileName);
  // A runtime folder others may enter, or a relative one, is passed over for
  // the user's own folder under /tmp.
  const std::string fallback =
      "/tmp/quillmere-" + std::to_string(::geteuid()) + "/" + LinkHandOff::socketFileName;
  fs::permissions(dir.path(), fs::perms::all);
  EXPECT_EQ(LinkHandOff::socketPath({{"XDG_RUNTIME_DIR", runtime}}), fallback);
  EXPECT_EQ(LinkHandOff::socketPath({{"XDG_RUNTIME_DIR", "relative"}}), fallback);
  struct stat info {};
  ASSERT_EQ(::stat(fs::path(fallback).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR, another local user who makes the folder under
// /tmp first (or a link there) does not switch single-instance off: the
// app's own folder under its cache folder stands in, and the launch is told
// why. Where that cannot be had either, there is no path, with the reason.
TEST_F(LinkHandOffTest, AFolderUnderTmpMadeByAnotherUserIsReplacedByTheUsersOwn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a folder as another user";
  }
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
  const std::string squatted = (tmp / ("quillmere-" + std::to_string(::geteuid()))).string();
  const int status = testing_support::runUnprivileged([&squatted] { return ::mkdir(squatted.c_str(), 0777) == 0 ? 0 : 1; });
  ASSERT_EQ(status, 0) << "the other user could not make the folder";
  const fs::path home = dir / "home";
  fs::create_directory(home);
  fs::permissions(home, fs::perms::owner_all);

  const auto place = LinkHandOff::socketPlace({{"HOME", home.string()}}, tmp.string());
  const std::string own = (home / ".cache" / "Quillmere" / "runtime").string();
  EXPECT_EQ(place.path, own + "/" + LinkHandOff::socketFileName);
  EXPECT_EQ(place.problem, squatted + " belongs to another user (uid 65534)");
  // The launch made the folder under the cache folder, never the one under /tmp.
  ASSERT_TRUE(place.made);
  EXPECT_EQ(place.made->path, own);
  for (const fs::path& folder : {home / ".cache" / "Quillmere", fs::path(own)}) {
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // The socket there serves: a second launch hands its link over.
  LinkHandOff server(*place.path, "/q.sqlite", [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server.listen());
  EXPECT_TRUE(LinkHandOff::forward(*place.path, {"quillmere://section/week"}));
  turn();
  EXPECT_EQ(received, (std::vector<std::string>{"quillmere://section/week"}));

  // A link under /tmp to a folder of the user's is not taken either.
  fs::remove(squatted);
  fs::create_directory_symlink(own, squatted);
  EXPECT_EQ(LinkHandOff::socketPlace({{"HOME", home.string()}}, tmp.string()).problem, squatted + " is a link");

  // A cache folder others may write to cannot stand in: single-instance is
  // off, and the reason names both folders.
  const fs::path openHome = dir / "open";
  fs::create_directories(openHome / ".cache");
  fs::permissions(openHome / ".cache", fs::perms::all);
  const auto none = LinkHandOff::socketPlace({{"HOME", openHome.string()}}, tmp.string());
  EXPECT_EQ(none.path, std::nullopt);
  EXPECT_EQ(none.problem, squatted + " is a link; " + (openHome / ".cache").string() +
                              " is not a folder that only this user can write to");
  const auto noHome = LinkHandOff::socketPlace({}, tmp.string());
  EXPECT_EQ(noHome.path, std::nullopt);
  EXPECT_EQ(noHome.problem, squatted + " is a link; no cache folder (neither XDG_CACHE_HOME nor HOME is an absolute path)");
}

// Without XDG_RUNTIME_DIR, the folder under /tmp that a launch made for the
// socket goes again once the launch is done with it, while it is that very
// folder and empty: one the launch found there, one that holds anything (the
// app's socket and lock, a file of anyone's), another folder renamed to its
// path and a link there all stay. A launch that finds the folder gone (the
// app that made it removed it as it quit) is told so, to make it again.
TEST_F(LinkHandOffTest, TheFolderALaunchMadeForTheSocketGoesOnlyAsMadeAndEmpty) {
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  const fs::path folder = tmp / ("quillmere-" + std::to_string(::geteuid()));
  const auto runtime = LinkHandOff::socketPlace({{"XDG_RUNTIME_DIR", dir.path().string()}}, tmp.string());
  EXPECT_EQ(runtime.made, std::nullopt);
  EXPECT_FALSE(LinkHandOff::removeMadeFolder(runtime));
  EXPECT_FALSE(fs::exists(folder));

  const LinkHandOff::SocketPlace made = LinkHandOff::socketPlace({}, tmp.string());
  ASSERT_EQ(made.path, (folder / LinkHandOff::socketFileName).string());
  ASSERT_TRUE(made.made);
  EXPECT_EQ(made.made->path, folder.string());
  const LinkHandOff::SocketPlace found = LinkHandOff::socketPlace({}, tmp.string());
  EXPECT_EQ(found.path, made.path);
  EXPECT_EQ(found.made, std::nullopt);
  EXPECT_FALSE(LinkHandOff::removeMadeFolder(found));
  EXPECT_TRUE(fs::is_directory(folder));

  {
    std::optional<InstanceLock> lock;
    ASSERT_EQ(SingleApp::claim(*made.path, {}, std::nullopt, lock, 0), SingleApp::Claim{});
    LinkHandOff server(*made.path, database(), [](const std::string&) {});
    ASSERT_TRUE(server.listen());
    EXPECT_FALSE(LinkHandOff::removeMadeFolder(made));
    EXPECT_TRUE(fs::exists(fs::symlink_status(*made.path)));
    lock->removeMadeFile();
  }
  EXPECT_TRUE(fs::is_empty(folder));
  testing_support::writeFile(folder / "theirs.txt", "theirs");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((folder / "theirs.txt").c_str(), 65534, 65534), 0);
  }
  EXPECT_FALSE(LinkHandOff::removeMadeFolder(made));
  EXPECT_EQ(testing_support::readFile(folder / "theirs.txt"), "theirs");
  fs::remove(folder / "theirs.txt");

  const fs::path aside = tmp / "aside";
  fs::rename(folder, aside);
  fs::create_directory(folder);
  EXPECT_FALSE(LinkHandOff::removeMadeFolder(made));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
  fs::remove(folder);
  fs::create_directory_symlink(aside, folder);
  EXPECT_FALSE(LinkHandOff::removeMadeFolder(made));
  EXPECT_TRUE(fs::is_symlink(folder));
  EXPECT_TRUE(fs::is_directory(aside));
  fs::remove(folder);
  fs::rename(aside, folder);

  EXPECT_TRUE(LinkHandOff::removeMadeFolder(made));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  std::optional<InstanceLock> late;
  EXPECT_EQ(SingleApp::claim(*made.path, {}, std::nullopt, late, 0),
            (SingleApp::Claim{SingleApp::Outcome::folderGone, ""}));
  const LinkHandOff::SocketPlace again = LinkHandOff::socketPlace({}, tmp.string());
  ASSERT_TRUE(again.made);
  EXPECT_EQ(SingleApp::claim(*again.path, {}, std::nullopt, late, 0), SingleApp::Claim{});
}

// A launch that asks for a database (--db) hands its links only to an app
// that shows the same file, however the path is written; otherwise it sends
// nothing and learns which database the app shows. The app's path comes back
// exactly, line breaks and percent signs included.
TEST_F(LinkHandOffTest, ALaunchAskingForADatabaseHandsOverOnlyToAnAppShowingThatFile) {
  const fs::path folder = dir / "a\nb%20 c";
  fs::create_directories(folder / "inner");
  fs::create_directory_symlink(folder, dir / "link");
  const std::string shown = (folder / "q.sqlite").string();
  testing_support::writeFile(shown, "");
  using Result = LinkHandOff::HandOver::Result;
  struct Case {
    std::optional<std::string> asked;
    LinkHandOff::HandOver expected;
  };
  const Case cases[] = {
      {std::nullopt, {Result::handedOver, ""}},
      {shown, {Result::handedOver, shown}},
      {(folder / "inner" / ".." / "q.sqlite").string(), {Result::handedOver, shown}},
      {(dir / "link" / "q.sqlite").string(), {Result::handedOver, shown}},
      {(folder / "other.sqlite").string(), {Result::otherDatabase, shown}},
      {(dir / "q.sqlite").string(), {Result::otherDatabase, shown}},
  };
  LinkHandOff server(path(), shown, [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server.listen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.value_or("no database asked"));
    received.clear();
    EXPECT_EQ(handOverBeside(path(), {"quillmere://section/week"}, c.asked), c.expected);
    EXPECT_EQ(received, c.expected.result == Result::handedOver ? std::vector<std::string>{"quillmere://section/week"}
                                                                 : std::vector<std::string>{});
  }
}

// An app from before the first line was written says nothing: a launch
// asking for a database sends it nothing and says it was not told; a launch
// asking for none still hands its links over. And an app's first line is
// written only to the user's own processes (see AnotherUsersProcessIsRefused).
TEST_F(LinkHandOffTest, AnAppThatDoesNotNameItsDatabaseIsSentNothingByALaunchAskingForOne) {
  QLocalServer older;
  ASSERT_TRUE(older.listen(QString::fromStdString(path())));
  QByteArray got;
  std::vector<std::unique_ptr<QLocalSocket>> connections;
  QObject::connect(&older, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* socket = older.nextPendingConnection()) {
      connections.emplace_back(socket);
      QObject::connect(socket, &QLocalSocket::readyRead, [socket, &got] { got += socket->readAll(); });
    }
  });
  EXPECT_EQ(handOverBeside(path(), {"quillmere://section/week"}, database(), 300),
            (LinkHandOff::HandOver{LinkHandOff::HandOver::Result::databaseUntold, ""}));
  EXPECT_EQ(got, QByteArray());
  EXPECT_EQ(handOverBeside(path(), {"quillmere://section/week"}, std::nullopt),
            (LinkHandOff::HandOver{LinkHandOff::HandOver::Result::handedOver, ""}));
  turn();
  EXPECT_EQ(got, QByteArray("quillmere://section/week\n"));
}

// Two launches of one user: the first takes the instance lock and is the
// app; the other, until the app listens, finds nobody to hand over to, and
// then hands its links over, unless it asks for another database. Once the
// app has ended, the next launch is the app.
TEST_F(LinkHandOffTest, OfTwoLaunchesOneIsTheAppAndTheOtherHandsItsLinksOver) {
  std::optional<InstanceLock> app;
  EXPECT_EQ(SingleApp::claim(path(), {}, std::nullopt, app, 0), SingleApp::Claim{});
  ASSERT_EQ(app->state(), InstanceLock::State::taken);
  std::optional<InstanceLock> later;
  EXPECT_EQ(SingleApp::claim(path(), {"quillmere://section/week"}, std::nullopt, later, 0),
            (SingleApp::Claim{SingleApp::Outcome::notAnswered, ""}));
  EXPECT_EQ(later->state(), InstanceLock::State::heldByAnother);

  auto server = std::make_unique<LinkHandOff>(path(), database(),
                                              [this](const std::string& link) { received.push_back(link); });
  ASSERT_TRUE(server->listen());
  const std::string other = (dir / "other.sqlite").string();
  struct Case {
    std::optional<std::string> asked;
    SingleApp::Claim expected;
  };
  for (const Case& c : {Case{std::nullopt, {SingleApp::Outcome::handedOver, ""}},
                        Case{database(), {SingleApp::Outcome::handedOver, database()}},
                        Case{other, {SingleApp::Outcome::otherDatabase, database()}}}) {
    SCOPED_TRACE(c.asked.value_or("no database asked"));
    received.clear();
    SingleApp::Claim claim;
    besideTheApp([&] { claim = SingleApp::claim(path(), {"quillmere://section/week"}, c.asked, later, 60000); });
    EXPECT_EQ(claim, c.expected);
    EXPECT_EQ(later->state(), InstanceLock::State::heldByAnother);
    EXPECT_EQ(received.size(), c.expected.outcome == SingleApp::Outcome::handedOver ? 1u : 0u);
  }

  server.reset();
  app.reset();
  EXPECT_EQ(SingleApp::claim(path(), {"quillmere://section/week"}, std::nullopt, later, 0), SingleApp::Claim{});
  EXPECT_EQ(later->state(), InstanceLock::State::taken);
}

// A launch that took the instance lock and ends without being the app (it
// found no display) removes the lock file it made, while it still holds the
// lock: a launch that opened that file meanwhile finds it held, and the next
// one makes the file anew. A lock file that was there before stays.
TEST_F(LinkHandOffTest, ALaunchThatEndsRemovesOnlyTheLockFileItMade) {
  const std::string lockPath = InstanceLock::pathBeside(path());
  {
    InstanceLock ending(lockPath);
    ASSERT_EQ(ending.state(), InstanceLock::State::taken);
    const InstanceLock meanwhile(lockPath);
    EXPECT_EQ(meanwhile.state(), InstanceLock::State::heldByAnother);
    ending.removeMadeFile();
    EXPECT_FALSE(fs::exists(fs::symlink_status(lockPath)));
  }
  struct stat made {};
  {
    const InstanceLock app(lockPath);
    EXPECT_EQ(app.state(), InstanceLock::State::taken);
    ASSERT_EQ(::lstat(lockPath.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
  }
  InstanceLock later(lockPath);
  ASSERT_EQ(later.state(), InstanceLock::State::taken);
  later.removeMadeFile();
  struct stat kept {};
  ASSERT_EQ(::lstat(lockPath.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, made.st_ino);
}

}  // namespace link_hand_off_test
