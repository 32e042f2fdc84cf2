/*
 * Checks that AppLink::parse accepts only the exact link forms listed and rejects the near misses.
 * It also checks that links built by AppLink::section and AppLink::finding print URLs that parse
 * back to equal links. One table holds every accepted and rejected text, and a second test
 * round-trips each section in AppLink::windowSections.
 */
#include "core/findings/AppLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_link_test {

// Only the scheme ignores letter case, as the second and third cases show. The host and the path
// must match exactly: a trailing or doubled slash, a query, a fragment, a percent escape, a space,
// a non-ASCII letter, upper-case hex, a shorter id, an unknown id prefix or a 120-letter section
// each gives nullopt.
TEST(AppLinkTest, ParsesOnlyKnownSectionsAndValidIds) {
  struct Case {
    std::string text;
    std::optional<AppLink> expected;
  };
  const std::vector<Case> cases{
      {"quillmere://section/week", AppLink::section("week")},
      {"QUILLMERE://section/week", AppLink::section("week")},
      {"QuillMere://section/now", AppLink::section("now")},
      {"quillmere://section/today", AppLink::section("today")},
      {"quillmere://section/settings", AppLink::section("settings")},
      {"quillmere://finding/drain-296fc09e84", AppLink::finding("drain-296fc09e84")},
      {"quillmere://Section/week", std::nullopt},
      {"quillmere://section/Week", std::nullopt},
      {"quillmere://section/battery", std::nullopt},
      {"quillmere://section/week/", std::nullopt},
      {"quillmere://section//week", std::nullopt},
      {"quillmere:///section/week", std::nullopt},
      {"quillmere://section/", std::nullopt},
      {"quillmere:///week", std::nullopt},
      {"quillmere://section", std::nullopt},
      {"quillmere://section/week?x=1", std::nullopt},
      {"quillmere://section/week#top", std::nullopt},
      {"quillmere://section/we%65k", std::nullopt},
      {"quillmere://section/week ", std::nullopt},
      {"quillmere://section/w\u00e9ek", std::nullopt},
      {"quillmere://finding/drain-296FC09E84", std::nullopt},
      {"quillmere://finding/drain-296fc09e8", std::nullopt},
      {"quillmere://finding/cpu-296fc09e84", std::nullopt},
      {"quillmere://Finding/drain-296fc09e84", std::nullopt},
      {"quillmere://report/week", std::nullopt},
      {"https://section/week", std::nullopt},
      {"quillmere:section/week", std::nullopt},
      {"", std::nullopt},
      {"quillmere://section/" + std::string(120, 'a'), std::nullopt},
  };
  for (const Case& test : cases) {
    // The input text is streamed into the failure message, so a failing case names itself.
    EXPECT_EQ(AppLink::parse(test.text), test.expected) << test.text;
  }
}

TEST(AppLinkTest, BuiltLinksParseBack) {
  for (std::string_view section : AppLink::windowSections) {
    const AppLink link = AppLink::section(std::string(section));
    // Each window section must survive url() followed by parse unchanged.
    EXPECT_EQ(AppLink::parse(link.url()), link) << section;
  }
  EXPECT_EQ(AppLink::section("findings").url(), "quillmere://section/findings");
  const AppLink finding = AppLink::finding("mem-0a1b2c3d4e");
  EXPECT_EQ(finding.url(), "quillmere://finding/mem-0a1b2c3d4e");
  EXPECT_EQ(AppLink::parse(finding.url()), finding);
}

}  // namespace app_link_test
