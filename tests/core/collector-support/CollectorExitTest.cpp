#include "core/collector-support/CollectorExit.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/storage/StoreError.h"

namespace {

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
  // A damaged file fails the same way at every start.
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(11, "database disk image is malformed")),
            StartFailure::data);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(779, "x")), StartFailure::data);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(14, "unable to open")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(266, "disk I/O error")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::sqlite(26 + 256 * 256 + 1, "x")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::fileSystem("/x", 13, "Permission denied")), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(StoreError::closed()), StartFailure::io);
  EXPECT_EQ(CollectorExit::startFailure(std::runtime_error("other")), StartFailure::io);
}

}  // namespace
