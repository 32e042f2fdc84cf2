/*
 * Works out which display servers Qt would try, and phrases the start-up refusal when none of them
 * answers. `displays` reads the platform list from the last -platform argument or QT_QPA_PLATFORM.
 * It builds xcb and wayland entries from DISPLAY, -display, WAYLAND_DISPLAY and XDG_RUNTIME_DIR,
 * and gives none when it cannot check. `problem` asks each display through the given callback and
 * stops at the first one that answers. Otherwise `refusalAfter` combines the silent displays and
 * the X servers that lack the wanted screen into one message.
 */
#include "ui/foundations/program/GraphicalSession.h"

#include <algorithm>
#include <string_view>

namespace GraphicalSession {

namespace {

// The variable's value, none when it is not set or empty.
std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto found = environment.find(name);
  // An empty value counts as unset: DISPLAY="" gives none.
  return found != environment.end() && !found->second.empty() ? std::optional<std::string>(found->second)
                                                               : std::nullopt;
}

// The value of the last "<option> <value>" among Qt's words, as Qt reads them.
std::optional<std::string> lastValue(const std::vector<std::string>& qtArguments, std::string_view option) {
  std::optional<std::string> value;
  // The index + 1 bound makes an option in last place, which has no value, count for nothing.
  // Skipping the value means {"-display", ":1", "-display", ":2"} gives ":2".
  for (size_t index = 0; index + 1 < qtArguments.size(); ++index) {
    if (qtArguments[index] == option) {
      value = qtArguments[++index];
    }
  }
  return value;
}

// The platforms of a list such as "wayland:options;xcb", without their options.
std::vector<std::string> platformNames(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    // find gives npos when no ';' is left; min turns that into the end of the list.
    const size_t end = std::min(list.find(';'), list.size());
    const std::string_view entry = list.substr(0, end);
    if (!entry.empty()) {
      // "wayland:opts;;xcb" gives {"wayland", "xcb"}; empty entries are skipped and options after
      // ':' are cut.
      names.emplace_back(entry.substr(0, entry.find(':')));
    }
    // end + 1 steps over the ';'; min stops at the end when there was none.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return names;
}

Display x11Display(const std::map<std::string, std::string>& environment,
                   const std::vector<std::string>& qtArguments) {
  if (const std::optional<std::string> given = lastValue(qtArguments, "-display")) {
    return {Display::Kind::x11, "-display", *given, *given};
  }
  // When unset, the name is empty, which `described` turns into "DISPLAY (not set)".
  const std::string name = variable(environment, "DISPLAY").value_or("");
  return {Display::Kind::x11, "DISPLAY", name, name};
}

Display waylandDisplay(const std::map<std::string, std::string>& environment) {
  const std::optional<std::string> given = variable(environment, "WAYLAND_DISPLAY");
  // The source stays empty for the "wayland-0" default, so `described` prints the bare name.
  const std::string source = given ? "WAYLAND_DISPLAY" : "";
  const std::string name = given.value_or("wayland-0");
  // An absolute name is the socket path itself.
  if (name.starts_with('/')) {
    return {Display::Kind::wayland, source, name, name};
  }
  const std::optional<std::string> runtime = variable(environment, "XDG_RUNTIME_DIR");
  // A relative name resolves under XDG_RUNTIME_DIR only when that is absolute; otherwise the
  // address stays empty.
  return {Display::Kind::wayland, source, name,
          runtime && runtime->starts_with('/') ? *runtime + "/" + name : std::string()};
}

// How a display is named in the refusal: "DISPLAY=:177", "DISPLAY (not set)",
// "-display :3", "WAYLAND_DISPLAY=wayland-9 (/run/user/1000/wayland-9)",
// Wayland's default "wayland-0 (/run/user/1000/wayland-0)".
std::string described(const Display& display) {
  if (display.name.empty()) {
    return display.source + " (not set)";
  }
  // No source gives the name alone; an option source such as "-display" takes a space; a variable
  // takes "=".
  std::string text = display.source.empty()          ? display.name
                     : display.source.starts_with('-') ? display.source + " " + display.name
                                                       : display.source + "=" + display.name;
  // The address is shown only when it differs from the name, which happens only for relative
  // Wayland names.
  if (display.kind == Display::Kind::wayland && display.address != display.name) {
    text += display.address.empty() ? " (no XDG_RUNTIME_DIR to find it in)" : " (" + display.address + ")";
  }
  return text;
}

// The screens an X server has, as the refusal says them: "it has only
// screen 0", "it has screens 0 and 1", "it has screens 0 to 3".
std::string screensHeld(int count) {
  if (count <= 0) {
    return "it has none";
  }
  if (count == 1) {
    return "it has only screen 0";
  }
  // 2 gives "it has screens 0 and 1"; 4 gives "it has screens 0 to 3".
  return "it has screens 0 " + std::string(count == 2 ? "and " : "to ") + std::to_string(count - 1);
}

}  // namespace

std::optional<std::vector<Display>> displays(const std::map<std::string, std::string>& environment,
                                             const std::vector<std::string>& qtArguments) {
  // A -platform argument wins over QT_QPA_PLATFORM.
  std::optional<std::string> platforms = lastValue(qtArguments, "-platform");
  if (!platforms) {
    platforms = variable(environment, "QT_QPA_PLATFORM");
  }
  std::vector<Display> found;
  // Without a platform list, each kind whose variable or option is set is listed, X11 first; with
  // neither set, the list is empty.
  if (!platforms) {
    if (variable(environment, "DISPLAY") || lastValue(qtArguments, "-display")) {
      found.push_back(x11Display(environment, qtArguments));
    }
    if (variable(environment, "WAYLAND_DISPLAY")) {
      found.push_back(waylandDisplay(environment));
    }
    return found;
  }
  for (const std::string& platform : platformNames(*platforms)) {
    const bool x11 = platform == "xcb";
    // Any platform other than xcb or one starting with "wayland" (such as "wayland-egl") makes the
    // whole result none: no check applies.
    if (!x11 && !platform.starts_with("wayland")) {
      return std::nullopt;
    }
    // A Wayland socket handed in through WAYLAND_SOCKET also gives none.
    if (!x11 && variable(environment, "WAYLAND_SOCKET")) {
      return std::nullopt;
    }
    const Display display = x11 ? x11Display(environment, qtArguments) : waylandDisplay(environment);
    // Repeated platforms such as "xcb;xcb" add the display once.
    if (std::find(found.begin(), found.end(), display) == found.end()) {
      found.push_back(display);
    }
  }
  return found;
}

std::string refusalAfter(const std::vector<Tried>& tried) {
  constexpr std::string_view without = "; --collector, --help and the quillmere tool work without one";
  // Reached when no display was found to ask.
  if (tried.empty()) {
    return "needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)" + std::string(without);
  }
  std::string silent;
  std::string screens;
  for (const Tried& one : tried) {
    // Missing screens get their own clause; every other answer that is not `answers` counts as
    // silent.
    if (one.answer.kind == Answer::Kind::screenMissing) {
      screens += ", and the X server at " + described(one.display) + " has no screen " +
                 std::to_string(one.answer.screen) + " (" + screensHeld(one.answer.screens) + ")";
    } else {
      silent += (silent.empty() ? "" : " or ") + described(one.display);
    }
  }
  // One silent display gives "needs a graphical session, and no display server answers at
  // DISPLAY=:1" followed by `without`.
  const std::string found = silent.empty() ? screens : ", and no display server answers at " + silent + screens;
  return "needs a graphical session" + found + std::string(without);
}

std::string refusal(const std::vector<Display>& silent) {
  std::vector<Tried> tried;
  for (const Display& display : silent) {
    tried.push_back({display, {}});
  }
  return refusalAfter(tried);
}

std::optional<std::string> problem(const std::optional<std::vector<Display>>& displays,
                                   const std::function<Answer(const Display&)>& ask) {
  // Displays that could not be worked out give no problem.
  if (!displays) {
    return std::nullopt;
  }
  std::vector<Tried> tried;
  for (const Display& display : *displays) {
    // Asks in order; the first display that answers ends the search, and later ones are not asked.
    const Answer answer = ask(display);
    if (answer.kind == Answer::Kind::answers) {
      return std::nullopt;
    }
    tried.push_back({display, answer});
  }
  // Reached when no display answered, including when the list was empty.
  return refusalAfter(tried);
}

}  // namespace GraphicalSession
