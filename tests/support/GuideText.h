#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading the database guide as an agent reads it.
namespace testing_support {

// The lines of a text, without their line breaks.
std::vector<std::string> lines(std::string_view text);

// The guide's example queries: each a run of lines indented by nine spaces
// (continued by lines indented further), with their line breaks.
std::vector<std::string> guideExamples(std::string_view guide);

// What each of the guide's examples asks, in the guide's order, as the plain
// query over the views: the examples read tables instead where a view would
// be slow, and must answer exactly as these do.
const std::vector<std::string>& plainGuideExamples();

// The other system's words for the machine, the system, its file manager,
// settings, service manager and tools, as whole words: an ECMAScript and
// PCRE pattern, so std::regex and QRegularExpression read it alike.
inline constexpr std::string_view otherSystemWordsPattern =
    "\\b(Mac|Macs|macOS|Finder|System Settings|Login Items|launchd|LaunchAgents?|launchctl|pmset|"
    "Activity Monitor|Console)\\b";

}  // namespace testing_support
