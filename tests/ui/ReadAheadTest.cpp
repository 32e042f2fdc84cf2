// A read started ahead and awaited later, with replies the test holds.

#include "ui/foundations/services/ReadAhead.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace read_ahead_test {

// Sets its flag when the coroutine holding it is destroyed.
struct Sentinel {
  std::shared_ptr<bool> destroyed;
  ~Sentinel() { *destroyed = true; }
};

struct Seen {
  std::optional<int> value;
  bool answeredBeforeAwait = false;
};

// Starts a read whose reply lands in `reply`, optionally lets `before` run
// (answering it, say), then awaits it.
AsyncTask awaitAhead(ReadReply<int>* reply, std::function<void()> before, std::shared_ptr<Seen> seen,
                     std::shared_ptr<bool> destroyed) {
  const Sentinel sentinel{std::move(destroyed)};
  ReadAhead<int> read([reply](ReadReply<int> given) { *reply = std::move(given); });
  if (before) {
    before();
  }
  ReadResult<int> result = co_await read.result();
  seen->value = result.value();
}


TEST(ReadAheadTest, GivesItsResultWhetherItCameBeforeOrAfterTheAwait) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early);
    ReadReply<int> reply;
    auto seen = std::make_shared<Seen>();
    auto destroyed = std::make_shared<bool>(false);
    std::function<void()> before;
    if (early) {
      before = [&reply] { reply(ReadResult<int>(7)); };
    }
    awaitAhead(&reply, before, seen, destroyed);
    if (!early) {
      EXPECT_EQ(seen->value, std::nullopt);
      reply(ReadResult<int>(7));
    }
    EXPECT_EQ(seen->value, 7);
    EXPECT_TRUE(*destroyed);
    // A second answer changes nothing.
    reply(ReadResult<int>(8));
    EXPECT_EQ(seen->value, 7);
  }
}

TEST(ReadAheadTest, AReplyDroppedUnansweredLetsTheWaitingCoroutineGo) {
  ReadReply<int> reply;
  auto seen = std::make_shared<Seen>();
  auto destroyed = std::make_shared<bool>(false);
  awaitAhead(&reply, nullptr, seen, destroyed);
  EXPECT_FALSE(*destroyed);
  reply = nullptr;
  EXPECT_TRUE(*destroyed);
  EXPECT_EQ(seen->value, std::nullopt);
}

TEST(ReadAheadTest, AReadNeverAwaitedIsDroppedWhenItAnswers) {
  ReadReply<int> reply;
  {
    ReadAhead<int> read([&reply](ReadReply<int> given) { reply = std::move(given); });
  }
  reply(ReadResult<int>(3));
  reply = nullptr;
}

}  // namespace read_ahead_test
