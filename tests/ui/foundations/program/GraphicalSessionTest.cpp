/*
 * Tests how GraphicalSession picks the displays to check before the app starts, how it words the
 * refusal when none answers, and how problem joins the two. displays reads the environment and
 * Qt's -platform and -display arguments. It gives nullopt when the chosen platforms include one
 * without a display server, or when a Wayland connection is handed over; otherwise it gives the X
 * and Wayland displays to try, possibly none. problem asks the displays in list order through the
 * probe it is given, and returns refusal or refusalAfter text only when none answers.
 */
#include "ui/foundations/program/GraphicalSession.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace graphical_session_test {

using GraphicalSession::Display;
using Environment = std::map<std::string, std::string>;
using Displays = std::optional<std::vector<Display>>;

// An X display's name is also its address; the source records where the name came from, DISPLAY
// unless -display gave it.
Display x11(const std::string& name, const std::string& source = "DISPLAY") {
  return {Display::Kind::x11, source, name, name};
}
// A Wayland address is the socket path, which can differ from the name, as with a relative name
// under XDG_RUNTIME_DIR.
Display wayland(const std::string& name, const std::string& address, const std::string& source = "WAYLAND_DISPLAY") {
  return {Display::Kind::wayland, source, name, address};
}

TEST(GraphicalSessionTest, TheDisplaysAreThoseOfThePlatformQtWouldUse) {
  struct Case {
    const char* what;
    Environment environment;
    std::vector<std::string> qtArguments;
    Displays expected;
  };
  // An empty DISPLAY names nothing. The relative "run" is not used as a runtime folder, so the
  // address stays empty. Platform entries split on ';', and options after ':' are dropped. Without
  // WAYLAND_DISPLAY the name is wayland-0 with an empty source. A -platform argument beats the
  // variable, and the last one wins.
  const std::vector<Case> cases{
      {"nothing names a display", {{"DISPLAY", ""}, {"XDG_RUNTIME_DIR", "/run/user/5"}}, {}, std::vector<Display>{}},
      {"X alone", {{"DISPLAY", ":177"}}, {}, std::vector<Display>{x11(":177")}},
      {"both, either will do",
       {{"DISPLAY", "localhost:10.0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/5"}},
       {},
       std::vector<Display>{x11("localhost:10.0"), wayland("wayland-1", "/run/user/5/wayland-1")}},
      {"an absolute Wayland socket needs no runtime folder",
       {{"WAYLAND_DISPLAY", "/tmp/w.sock"}},
       {},
       std::vector<Display>{wayland("/tmp/w.sock", "/tmp/w.sock")}},
      {"a relative Wayland name without a runtime folder is found nowhere",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "run"}},
       {},
       std::vector<Display>{wayland("wayland-1", "")}},
      {"QT_QPA_PLATFORM=xcb: only X, set or not",
       {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/r"}},
       {},
       std::vector<Display>{x11("")}},
      {"a list with options, Wayland's default name",
       {{"QT_QPA_PLATFORM", "wayland-egl:x=1;xcb"}, {"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/r"}},
       {},
       std::vector<Display>{wayland("wayland-0", "/r/wayland-0", ""), x11(":1")}},
      {"a platform without a display server", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":177"}}, {}, std::nullopt},
      {"such a platform as the fallback", {{"QT_QPA_PLATFORM", "xcb;minimal"}, {"DISPLAY", ":177"}}, {}, std::nullopt},
      {"a Wayland connection handed over",
       {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "3"}},
       {},
       std::nullopt},
      {"-platform before QT_QPA_PLATFORM", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, std::nullopt},
      {"the last -platform", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":2"}},
       {"-platform", "vnc", "-platform", "xcb"}, std::vector<Display>{x11(":2")}},
      {"-display before DISPLAY", {{"DISPLAY", ":2"}}, {"-display", ":3"},
       std::vector<Display>{x11(":3", "-display")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphicalSession::displays(c.environment, c.qtArguments), c.expected) << c.what;
  }
}

// Tried displays are joined with " or ". A variable's source is written as NAME=value and -display
// as "-display value". A default name stands alone. An address unlike the name follows in
// parentheses, and an empty one says no XDG_RUNTIME_DIR was found.
TEST(GraphicalSessionTest, TheRefusalNamesEveryDisplayThatDidNotAnswer) {
  const std::string without = "; --collector, --help and the quillmere tool work without one";
  struct Case {
    std::vector<Display> tried;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {{}, "needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)" + without},
      {{x11(":177")}, "needs a graphical session, and no display server answers at DISPLAY=:177" + without},
      {{x11("")}, "needs a graphical session, and no display server answers at DISPLAY (not set)" + without},
      {{x11(":3", "-display"), wayland("w", "/r/w"), wayland("wayland-0", "", ""), wayland("/s", "/s")},
       "needs a graphical session, and no display server answers at -display :3 or WAYLAND_DISPLAY=w (/r/w) or "
       "wayland-0 (no XDG_RUNTIME_DIR to find it in) or WAYLAND_DISPLAY=/s" +
           without},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphicalSession::refusal(c.tried), c.refusal);
  }
}

// An X server that answers without the screen the name asks for is named
// apart from the displays where nothing answered, with the screens it has.
TEST(GraphicalSessionTest, TheRefusalNamesAScreenTheXServerDoesNotHave) {
  const std::string without = "; --collector, --help and the quillmere tool work without one";
  using Kind = GraphicalSession::Answer::Kind;
  // A default Answer means nothing answered.
  const GraphicalSession::Answer silent{};
  struct Case {
    std::vector<GraphicalSession::Tried> tried;
    std::string refusal;
  };
  // Answer holds the kind, the screen asked for and the server's screen count. A count of 1 reads
  // "only screen 0", 2 reads "screens 0 and 1", 4 reads "screens 0 to 3" and 0 reads "none".
  // Silent displays come first, then the missing screen, joined by ", and".
  const std::vector<Case> cases{
      {{{x11(":71.1"), {Kind::screenMissing, 1, 1}}},
       "needs a graphical session, and the X server at DISPLAY=:71.1 has no screen 1 (it has only screen 0)"},
      {{{x11("unix:71.5", "-display"), {Kind::screenMissing, 5, 2}}},
       "needs a graphical session, and the X server at -display unix:71.5 has no screen 5 (it has screens 0 and 1)"},
      {{{x11(":71.9"), {Kind::screenMissing, 9, 4}}},
       "needs a graphical session, and the X server at DISPLAY=:71.9 has no screen 9 (it has screens 0 to 3)"},
      {{{x11(":71.0"), {Kind::screenMissing, 0, 0}}},
       "needs a graphical session, and the X server at DISPLAY=:71.0 has no screen 0 (it has none)"},
      {{{x11(":71.2"), {Kind::screenMissing, 2, 1}}, {wayland("w", "/r/w"), silent}},
       "needs a graphical session, and no display server answers at WAYLAND_DISPLAY=w (/r/w), and the X server at "
       "DISPLAY=:71.2 has no screen 2 (it has only screen 0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphicalSession::refusalAfter(c.tried), c.refusal + without);
  }
}

TEST(GraphicalSessionTest, TheLaunchGoesOnWhenAnyDisplayAnswersOrNoneIsToBeChecked) {
  const std::vector<Display> both{x11(":177"), wayland("w", "/r/w")};
  std::vector<std::string> asked;
  using Answer = GraphicalSession::Answer;
  // The probe records each address it is asked about; X reports a missing screen while Wayland
  // answers.
  const auto onlyWayland = [&](const Display& display) {
    asked.push_back(display.address);
    return Answer{display.kind == Display::Kind::wayland ? Answer::Kind::answers : Answer::Kind::screenMissing};
  };
  // One answer is enough to go on, and both displays were asked, in list order.
  EXPECT_EQ(GraphicalSession::problem(both, onlyWayland), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{":177", "/r/w"}));
  const auto none = [](const Display&) { return Answer{}; };
  // When every display is silent, the text equals refusal of the same list.
  EXPECT_EQ(GraphicalSession::problem(both, none), GraphicalSession::refusal(both));
  const auto noScreen = [](const Display&) { return Answer{Answer::Kind::screenMissing, 1, 1}; };
  EXPECT_EQ(GraphicalSession::problem(std::vector<Display>{x11(":177.1")}, noScreen),
            GraphicalSession::refusalAfter(std::vector<GraphicalSession::Tried>{{x11(":177.1"), {Answer::Kind::screenMissing, 1, 1}}}));
  // An empty list still refuses with the "neither is set" text, while nullopt means nothing is to
  // be checked, so the launch goes on.
  EXPECT_EQ(GraphicalSession::problem(std::vector<Display>{}, none), GraphicalSession::refusal({}));
  EXPECT_EQ(GraphicalSession::problem(std::nullopt, none), std::nullopt);
}

}  // namespace graphical_session_test
