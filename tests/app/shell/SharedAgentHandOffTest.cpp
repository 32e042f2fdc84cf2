/*
 * Checks that the deep link built for each agent harness passes through agentLinkURL unchanged and
 * valid, and that malformed link text gives an invalid URL, which is the guard that keeps such
 * text from being opened.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/shell/SharedAgentHandOff.h"
#include "ui/foundations/agent/AgentHarness.h"

namespace shared_agent_hand_off_test {

TEST(SharedAgentHandOffTest, EveryAgentsLinkReachesTheDesktopExactlyAsBuilt) {
  // The prompt mixes CRLF, curly quotes, an ampersand, a percent sign, a dash, a hash and emoji,
  // so the round trip is tested on characters a URL cannot carry raw.
  const std::string prompt = "Why did the battery drain?\r\nLook at “finding a” & the 50% line — ok? #1 ✓ 🔋";
  const std::string folder = "/home/al/Library/Application Support/Quillmere/Agent";
  for (const AgentHarness agent : AgentHarnesses::all) {
    const std::optional<std::string> link = AgentHarnesses::deepLink(agent, prompt, folder);
    ASSERT_TRUE(link.has_value()) << toString(agent);
    const QUrl url = agentLinkURL(*link);
    EXPECT_TRUE(url.isValid()) << toString(agent);
    // Comparing the encoded form with the built text means agentLinkURL must neither re-escape nor
    // normalise a link that is already encoded.
    EXPECT_EQ(url.toEncoded().toStdString(), *link) << toString(agent);
  }
}

TEST(SharedAgentHandOffTest, AMalformedLinkIsNeverOpened) {
  for (const std::string text : {"zed://agent?prompt=100%", "zed://agent?prompt=a b", "://nothing"}) {
    EXPECT_FALSE(agentLinkURL(text).isValid()) << text;
  }
}

}  // namespace shared_agent_hand_off_test
