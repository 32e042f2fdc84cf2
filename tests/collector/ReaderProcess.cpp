/*
 * Runs the sqlite3 shell as a child, with one pipe on its standard input and another on its
 * standard output. The child holds a read transaction on a database until release() or
 * destruction. The constructor starts the child, opens the transaction and waits for the first
 * SELECT's answer, which is kept as the sample count. release() commits, closes the input pipe and
 * reaps the child, while the destructor kills a child still running and closes any descriptors
 * left open. The two reader_process helpers do the raw pipe writes and line reads that these steps
 * share.
 */
#include "tests/collector/ReaderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <vector>

extern char** environ;

namespace collector_tests {

namespace reader_process {

void writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    // An error or a zero-byte write ends the loop without retrying; a partial write loops on the
    // remaining text.
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// One line from the descriptor, without its newline.
std::string readLine(int descriptor) {
  std::string line;
  char c = 0;
  // Reading one byte at a time consumes nothing past the newline; at end of file it returns
  // whatever was read so far.
  while (::read(descriptor, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

}  // namespace reader_process

ReaderProcess::ReaderProcess(const std::filesystem::path& database) {
  int toChild[2];
  int fromChild[2];
  // O_CLOEXEC keeps these pipe ends out of other children; dup2 onto descriptors 0 and 1 clears
  // that flag in the child.
  if (::pipe2(toChild, O_CLOEXEC) != 0) {
    return;
  }
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string program = "sqlite3";
  std::string batch = "-batch";
  std::string path = database.string();
  std::vector<char*> argv{program.data(), batch.data(), path.data(), nullptr};
  const int result = posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // The parent keeps the write end of the child's input and the read end of its output; its own
  // copies of the child's ends are already closed, so a read sees end of file once the child
  // exits.
  input_ = toChild[1];
  output_ = fromChild[0];
  // On a failed spawn pid_ is reset, so release() returns false; the descriptors stay open until
  // the destructor closes them.
  if (result != 0) {
    pid_ = -1;
    return;
  }
  // The SELECT takes the snapshot; its answer says the transaction holds it.
  reader_process::writeAll(input_, ".timeout 5000\nBEGIN;\nSELECT count(*) FROM sample;\n");
  // Blocks until the count arrives, or returns "" at end of file.
  samplesSeen_ = reader_process::readLine(output_);
}

bool ReaderProcess::release() {
  // Nothing was started, or it was already released.
  if (pid_ <= 0) {
    return false;
  }
  reader_process::writeAll(input_, "COMMIT;\n.quit\n");
  ::close(input_);
  input_ = -1;
  int status = 0;
  // waitpid blocks until the shell ends; the result is true only for a normal exit with status 0.
  const bool ended = ::waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ReaderProcess::~ReaderProcess() {
  // Kills and reaps a child still running, so no process outlives the object.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) {
    ::close(input_);
  }
  if (output_ >= 0) {
    ::close(output_);
  }
}

}  // namespace collector_tests
