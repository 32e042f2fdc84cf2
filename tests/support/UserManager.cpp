/*
 * Starts a private systemd user manager for one test and runs commands as its throwaway user.
 * start() checks what the machine offers and records a skip reason when something is missing. It
 * then makes a delegated cgroup folder, a free uid with home and runtime folders, and passwd and
 * group copies. After that it launches the manager through unshare and the launch script. asUser,
 * run, systemctl and property enter the manager's mount namespace as that user. stop() ends the
 * manager, kills what is left in the cgroup, and removes the folders; both the destructor and a
 * failed start call it.
 */
#include "tests/support/UserManager.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/CgroupFolders.h"
#include "tests/support/TempDir.h"

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* managerProgram = "/lib/systemd/systemd";
constexpr const char* userName = "quillmere-test";

// Runs as root in the new mount namespace: the private /run/systemd and
// password database, the move into the delegated cgroup, then the manager
// as the user. Paths come as arguments, never as script text.
constexpr const char* launchScript = R"(set -e
log="$1"; cgroup="$2"; passwd="$3"; group="$4"; uid="$5"; gid="$6"; shift 6
exec >"$log" 2>&1
mkdir -p /run/systemd
mount -t tmpfs -o mode=0755 quillmere-test /run/systemd
mkdir /run/systemd/system
mount --bind "$passwd" /etc/passwd
mount --bind "$group" /etc/group
echo $$ >"$cgroup/cgroup.procs"
exec setpriv --reuid="$uid" --regid="$gid" --init-groups -- "$@"
)";

// X_OK checks that the file is executable, not only that it exists.
bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A program on PATH.
bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Without PATH, a short default list of folders is searched.
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && executable(folder + "/" + name)) {
      return true;
    }
  }
  return false;
}

// The test process's own cgroup v2 path ("/" for the root), from the "0::" line.
std::string ownCgroup() {
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("0::")) {
      // The text after "0::" is the path, for example "/user.slice/session-2.scope".
      return line.substr(3);
    }
  }
  return "/";
}

// A uid and gid that no account and no group of this machine uses.
uid_t freeId() {
  // The search starts at a point that depends on the pid, so parallel test processes rarely
  // collide. For example, pid 45123 starts at 25123 and moves up past any id an account or group
  // already uses.
  uid_t id = 20000 + static_cast<uid_t>(::getpid() % 20000);
  while (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr) {
    ++id;
  }
  return id;
}

std::string readText(const fs::path& path) { return readFile(path); }

bool populated(const fs::path& cgroup) {
  // The kernel writes "populated 1" while any process remains anywhere in the cgroup's subtree.
  return readText(cgroup / "cgroup.events").find("populated 1") != std::string::npos;
}

// Kills every process of a cgroup tree: cgroup.kill where the kernel has
// it, else each listed process.
void killAll(const fs::path& cgroup) {
  // Writing 1 to cgroup.kill kills every process in the subtree in one step.
  if (fs::exists(cgroup / "cgroup.kill")) {
    std::ofstream(cgroup / "cgroup.kill") << "1";
    return;
  }
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(cgroup, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->path().filename() == "cgroup.procs") {
      std::istringstream pids(readText(it->path()));
      pid_t pid = 0;
      // Each cgroup.procs lists one pid per line.
      while (pids >> pid) {
        ::kill(pid, SIGKILL);
      }
    }
  }
}

// Removes a cgroup tree, deepest folders first.
void removeTree(const fs::path& cgroup) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(cgroup, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      folders.push_back(it->path());
    }
  }
  // Longer paths sort first, so children come before their parents; rmdir fails on a cgroup that
  // still has child cgroups.
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
  // The root of the tree is removed last.
  folders.push_back(cgroup);
  for (const fs::path& folder : folders) {
    ::rmdir(folder.c_str());
  }
}

}  // namespace

// The paths are set before start(), so the accessors and stop() have them even when start() gives
// up early.
UserManager::UserManager(const fs::path& folder) {
  home_ = folder / "home";
  runtime_ = folder / "runtime";
  log_ = folder / "manager.log";
  start(folder);
}

UserManager::~UserManager() { stop(); }

pid_t UserManager::managerPid() const { return manager_ ? manager_->pid() : -1; }

void UserManager::start(const fs::path& folder) {
  // A missing requirement sets skipReason_; a requirement that is met but fails later sets
  // failure_.
  if (::geteuid() != 0) {
    skipReason_ =
        "a systemd user manager of its own needs root here (a private mount namespace and a delegated cgroup)";
    return;
  }
  if (!executable(managerProgram)) {
    skipReason_ = std::string(managerProgram) + " is missing (scripts/setup installs systemd)";
    return;
  }
  for (const char* tool : {"unshare", "nsenter", "setpriv", "systemctl"}) {
    if (!onPath(tool)) {
      skipReason_ = std::string(tool) + " is not installed";
      return;
    }
  }
  const auto mount = platform::cgroups::findMount("/proc", "/");
  if (!mount) {
    skipReason_ = "this machine has no cgroup v2 hierarchy for the manager";
    return;
  }
  // The counter keeps several managers in one process apart, for example "quillmere-test-4321-0"
  // and "quillmere-test-4321-1".
  static std::atomic<int> sequence{0};
  const std::string own = ownCgroup();
  // A root cgroup of "/" adds nothing, which avoids a double slash after the mount point.
  cgroup_ = fs::path(*mount + (own == "/" ? "" : own)) /
            ("quillmere-test-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++));
  if (::mkdir(cgroup_.c_str(), 0755) != 0) {
    skipReason_ = "cannot make a cgroup folder at " + cgroup_.string() + " for the manager";
    // Clearing the path keeps stop() from removing a folder this object did not make.
    cgroup_.clear();
    return;
  }

  uid_ = freeId();
  // freeId checked the number against both accounts and groups, so it also serves as the gid.
  gid_ = uid_;
  std::error_code error;
  // The user reaches its home and runtime folder through the test's folder.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(home_);
  fs::create_directories(runtime_);
  // The runtime folder is owner-only, as for a real user.
  fs::permissions(runtime_, fs::perms::owner_all);
  for (const fs::path& path : {home_, runtime_}) {
    if (::chown(path.c_str(), uid_, gid_) != 0) {
      failure_ = "cannot hand " + path.string() + " to the test user";
      // The cgroup folder already exists here; the destructor's stop() removes it.
      return;
    }
  }
  // Delegation: the folder and the files a manager writes are the user's.
  for (const char* name : {"", "cgroup.procs", "cgroup.threads", "cgroup.subtree_control"}) {
    // The empty name stands for the cgroup folder itself.
    const fs::path path = *name ? cgroup_ / name : cgroup_;
    if (::chown(path.c_str(), uid_, gid_) != 0) {
      failure_ = "cannot hand " + path.string() + " to the test user";
      return;
    }
  }
  const std::string id = std::to_string(uid_);
  // The appended line reads "quillmere-test:x:<id>:<id>:Quillmere test:<home>:/bin/sh".
  writeFile(folder / "passwd", readText("/etc/passwd") + userName + ":x:" + id + ":" + id +
                                   ":Quillmere test:" + home_.string() + ":/bin/sh\n");
  writeFile(folder / "group", readText("/etc/group") + userName + ":x:" + id + ":\n");

  ChildProcess::Options options;
  // The "sh" after the script text becomes $0. The next six values are the script's $1 to $6, and
  // after "shift 6" the manager program and "--user" remain as "$@".
  options.arguments = {"unshare", "--mount", "--propagation", "private", "sh", "-c", launchScript, "sh",
                       log_.string(), cgroup_.string(), (folder / "passwd").string(), (folder / "group").string(),
                       id, id, managerProgram, "--user"};
  // Empty arguments make asUser return only the user's environment, without the nsenter prefix.
  options.environment = asUser({}).environment;
  options.folder = "/";
  manager_ = std::make_unique<ChildProcess>(options);
  if (!waitUntilReady()) {
    failure_ = "the user manager did not come up; its log:\n" + readText(log_);
    stop();
  }
}

bool UserManager::waitUntilReady() {
  const fs::path socket = runtime_ / "systemd/private";
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(socket)) {
    // Checking whether the manager is still running on each poll ends the wait at once when it
    // dies, instead of after 30 seconds.
    if (!manager_->running() || std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  // "--wait" blocks until startup finishes. "degraded" also counts as ready, since the manager is
  // up even when some unit failed.
  const ChildProcess::Result state = systemctl({"is-system-running", "--wait"});
  return state.output.starts_with("running") || state.output.starts_with("degraded");
}

ChildProcess::Options UserManager::asUser(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment) const {
  ChildProcess::Options options;
  if (!arguments.empty()) {
    const std::string id = std::to_string(uid_);
    // nsenter joins the manager's mount namespace, where the bound passwd file and the tmpfs on
    // /run/systemd are visible. setpriv then switches to the user's uid and gid.
    options.arguments = {"nsenter", "--target", std::to_string(managerPid()), "--mount", "--",
                         "setpriv", "--reuid=" + id, "--regid=" + std::to_string(gid_), "--init-groups", "--"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  }
  const char* path = std::getenv("PATH");
  options.environment = {"HOME=" + home_.string(), "USER=" + std::string(userName),
                         "LOGNAME=" + std::string(userName), "SHELL=/bin/sh", "LANG=C.UTF-8",
                         "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
                         "XDG_RUNTIME_DIR=" + runtime_.string()};
  // Sanitizer settings of the test process are passed on, since the rest of the environment is
  // built from scratch here.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      options.environment.push_back(std::string(name) + "=" + value);
    }
  }
  // The caller's entries come last.
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.folder = home_.string();
  return options;
}

ChildProcess::Result UserManager::run(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment,
                                      std::chrono::milliseconds limit) const {
  return ChildProcess::run(asUser(arguments, environment), limit);
}

ChildProcess::Result UserManager::systemctl(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{"systemctl", "--user"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command, {}, 60s);
}

std::string UserManager::property(const std::string& unit, const std::string& name) const {
  std::string value = systemctl({"show", unit, "--property=" + name, "--value"}).output;
  // "systemctl show --value" ends its output with a newline, which is stripped.
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
    value.pop_back();
  }
  return value;
}

void UserManager::stop() {
  if (manager_) {
    // The manager stops its units and exits on SIGTERM.
    ::kill(manager_->pid(), SIGTERM);
    // If the manager has not exited within 10 seconds, it is killed.
    if (!manager_->wait(10s)) {
      ::kill(manager_->pid(), SIGKILL);
      manager_->wait(10s);
    }
    // Resetting the pointer makes a second stop() skip this part.
    manager_.reset();
  }
  if (!cgroup_.empty()) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Processes can still be starting while the kill runs, so it repeats until the cgroup reports
    // empty or 10 seconds pass.
    while (populated(cgroup_) && std::chrono::steady_clock::now() < end) {
      killAll(cgroup_);
      std::this_thread::sleep_for(20ms);
    }
    removeTree(cgroup_);
    // Clearing the path makes repeated calls do nothing.
    cgroup_.clear();
  }
}

}  // namespace testing_support
