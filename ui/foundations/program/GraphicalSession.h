#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The display servers the app's window system would connect to, read from
// the environment and Qt's own options before the application object is made:
// Qt ends the program with an abort when none of them answers, so the app
// checks them first and says in one line which did not.
namespace GraphicalSession {

// One display server to try.
struct Display {
  enum class Kind { x11, wayland };
  Kind kind = Kind::x11;
  // Where its name came from: "DISPLAY", "-display" or "WAYLAND_DISPLAY";
  // empty for Wayland's default name.
  std::string source;
  // The name as given: ":0", "localhost:10.0", "wayland-0", "/run/w.sock".
  std::string name;
  // Where to connect: the X display name as given; the Wayland socket's path,
  // a relative name joined to XDG_RUNTIME_DIR as Wayland clients do, empty
  // when there is no such folder to find it in.
  std::string address;

  friend bool operator==(const Display&, const Display&) = default;
};

// The displays Qt would try for this environment and the words of the command
// line Qt reads ("-platform <name>", "-display <name>"): the platforms
// "-platform" or else QT_QPA_PLATFORM names ("xcb;wayland", each with its
// ":options"), or where neither does, the X display DISPLAY names and the
// Wayland socket WAYLAND_DISPLAY names, those that are set. X's display is
// "-display" or else DISPLAY; Wayland's socket is WAYLAND_DISPLAY or else
// "wayland-0". None to check (nullopt) when a platform without a display
// server of these two is named (offscreen, minimal, vnc, eglfs and the like)
// or WAYLAND_SOCKET hands Wayland a connection already open. An empty list:
// nothing names a display.
std::optional<std::vector<Display>> displays(const std::map<std::string, std::string>& environment,
                                             const std::vector<std::string>& qtArguments);

// What asking one display found.
struct Answer {
  enum class Kind {
    // A window can be shown there.
    answers,
    // Nothing answered.
    silent,
    // An X server answered, but has no screen of the number the name gives
    // (":0.1" on a server with one screen).
    screenMissing,
  };
  Kind kind = Kind::silent;
  // For a missing screen: the number asked for, and how many the server has.
  int screen = 0;
  int screens = 0;

  friend bool operator==(const Answer&, const Answer&) = default;
};

// One display tried, and what it answered.
struct Tried {
  Display display;
  Answer answer;
};

// Why the app cannot show a window when none of `tried` answered, on one
// line: "needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is
// set)" for none, else "no display server answers at DISPLAY=:177 or
// WAYLAND_DISPLAY=wayland-9 (/run/user/1000/wayland-9)", and for an X server
// without the screen asked for "the X server at DISPLAY=:0.1 has no screen 1
// (it has only screen 0)"; then what works without one.
std::string refusalAfter(const std::vector<Tried>& tried);
// The refusal when none of `silent` answered at all.
std::string refusal(const std::vector<Display>& silent);

// The refusal when none of the displays answers, none when one does or there
// is none to check.
std::optional<std::string> problem(const std::optional<std::vector<Display>>& displays,
                                   const std::function<Answer(const Display&)>& ask);

}  // namespace GraphicalSession
