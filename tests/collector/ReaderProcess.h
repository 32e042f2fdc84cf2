#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace collector_tests {

// The sqlite3 command in a process of its own, holding a read transaction on
// a database: the kind of reader that keeps a checkpoint from truncating the
// write-ahead log. The transaction begins when the object is made and ends
// with release() or when the object goes away.
class ReaderProcess {
 public:
  explicit ReaderProcess(const std::filesystem::path& database);
  ~ReaderProcess();
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  // The sample count its snapshot saw when the transaction began ("" when
  // the command could not be started).
  const std::string& samplesSeen() const { return samplesSeen_; }
  // Commits and quits; returns whether sqlite3 ended with status 0.
  bool release();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string samplesSeen_;
};

}  // namespace collector_tests
