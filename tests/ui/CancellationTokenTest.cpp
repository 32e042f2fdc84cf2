/*
 * Tests CancellationToken. Copies compare equal and share one cancellation. Cancel calls each
 * callback still registered once, in order of registration, and a second cancel calls none. A
 * callback may reset registrations, its own included, while cancel runs. Registering on a
 * cancelled token calls the callback at once, and a Registration kept past its token can still be
 * reset.
 */
#include "ui/foundations/services/CancellationToken.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(CancellationTokenTest, CancelCallsEachLiveCallbackOnceInOrderOfRegistration) {
  const CancellationToken token;
  const CancellationToken copy = token;
  std::vector<std::string> calls;
  auto first = token.onCancel([&] { calls.push_back("first"); });
  auto dropped = token.onCancel([&] { calls.push_back("dropped"); });
  auto second = copy.onCancel([&] { calls.push_back("second"); });
  dropped.reset();

  EXPECT_FALSE(copy.isCancelled());
  copy.cancel();
  // The second cancel, made through the other copy, must call nothing again.
  token.cancel();

  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(token, copy);
  EXPECT_FALSE(token == CancellationToken());
}

TEST(CancellationTokenTest, RegisteringOnACancelledTokenCallsAtOnceAndACallbackMayDropRegistrations) {
  const CancellationToken token;
  int calls = 0;
  CancellationToken::Registration other = token.onCancel([&] { ++calls; });
  CancellationToken::Registration self = token.onCancel([&] {
    ++calls;
    other.reset();
    self.reset();
  });
  token.cancel();
  EXPECT_EQ(calls, 2);

  auto late = token.onCancel([&] { calls += 10; });
  EXPECT_EQ(calls, 12);
}

TEST(CancellationTokenTest, ARegistrationOutlivingItsTokenIsHarmless) {
  CancellationToken::Registration registration;
  {
    const CancellationToken token;
    registration = token.onCancel([] { FAIL() << "never cancelled"; });
  }
  registration.reset();
  SUCCEED();
}
