#include "core/collector-support/CollectorExit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "core/storage/ResourceShortage.h"
#include "core/storage/StoreError.h"

namespace collector_exit_test {

using CollectorExit::StartFailure;

TEST(CollectorExitTest, StatusesAndTheAgentRule) {
  struct Case {
    StartFailure failure;
    int plain;
    int agent;
  };
  const Case cases[] = {
      {StartFailure::usage, 64, 0},
      {StartFailure::data, 65, 0},
      {StartFailure::damaged, 74, 0},
      {StartFailure::io, 74, 74},
      {StartFailure::busy, 75, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorExit::status(c.failure, false), c.plain);
    EXPECT_EQ(CollectorExit::status(c.failure, true), c.agent);
  }
  EXPECT_TRUE(CollectorExit::agentRequested({"--db", "/x", "--agent"}));
  EXPECT_FALSE(CollectorExit::agentRequested({"--agent=1"}));
  EXPECT_FALSE(CollectorExit::agentRequested({"--agents", "-agent"}));
  EXPECT_FALSE(CollectorExit::agentRequested({}));
}

TEST(CollectorExitTest, StoreErrorsThatARestartCannotFixAreData) {
  EXPECT_EQ(CollectorExit::startFailure(StoreError::notAQuillmereDatabase("/x")), StartFailure::data);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::unsupportedSchemaVersion(12, 9)), StartFailure::data);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(26, "file is not a database")), StartFailure::data);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(26 | (7 << 8), "x")), StartFailure::data);
  // A damaged file fails the same way at every start, with the status of a
  // file that cannot be used.
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(11, "database disk image is malformed")),
            StartFailure::damaged);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(779, "x")), StartFailure::damaged);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(14, "unable to open")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(266, "disk I/O error")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(26 + 256 * 256 + 1, "x")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::fileSystem("/x", 13, "Permission denied")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::closed()), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(std::runtime_error("other")), StartFailure::io);
}

// What ended the collector unforeseen, with what ran short when a resource did.
TEST(CollectorExitTest, FailureTextsNameWhatRanShort) {
  struct Case {
    std::function<void()> fail;
    std::string text;
  };
  const auto system = [](int number, const char* what) {
    return [number, what] { throw std::system_error(number, std::system_category(), what); };
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {system(EMFILE, "signal_set_service pipe"),
       "signal_set_service pipe: Too many open files: " +
           *ResourceShortage::ofErrno(EMFILE, ResourceShortage::openFileLimit())},
      {system(ENFILE, "epoll"), "epoll: Too many open files in system: the system ran out of file descriptors"},
      {system(EAGAIN, "thread"),
       "thread: Resource temporarily unavailable: no more threads or processes may be started"},
      {system(EACCES, "open"), "open: Permission denied"},
      {[] { throw std::runtime_error("other"); }, "other"},
  };
  for (const Case& c : cases) {
    try {
      c.fail();
    } catch (const std::exception& error) {
      EXPECT_EQ(CollectorExit::failureText(error), c.text);
    }
  }
}

}  // namespace collector_exit_test
