/*
 * Reads the last folder name of a cgroup path and derives two things from it: the desktop entry
 * ids an app unit names, and, for units that name their own processes, the unit name to show
 * instead. appNameOf splits the path and hands the leaf to desktopIDsOf. That function dispatches
 * on the snap scope, app service and app scope patterns and passes the remaining body to appIDs.
 * Every candidate id goes through unescapedUnitName and isUsableID before it is kept. The parent
 * folder decides, through isNamingSlice, whether the leaf's own name is used. All functions here
 * are pure string work and keep no state.
 */
#include "platform/linux/CgroupAppName.h"

#include "platform/linux/KeyFile.h"

namespace platform::cgroups {

namespace {

constexpr std::string_view serviceSuffix = ".service";
constexpr std::string_view scopeSuffix = ".scope";
constexpr std::string_view sliceSuffix = ".slice";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns the digit's value, 0 to 15, or -1 for any other character; callers reject on the
// negative value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An id that can name one desktop entry file: not empty, no folder, no NUL.
bool isUsableID(std::string_view id) {
  // A leading '.' is refused as well, so ".", ".." and hidden names never become ids.
  return !id.empty() && id.front() != '.' && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

// Whether the text is a UUID in its usual 8-4-4-4-12 form.
bool isUUID(std::string_view text) {
  // 36 is 32 hex digits plus the four dashes checked at positions 8, 13, 18 and 23.
  if (text.size() != 36) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : hexValue(text[i]) < 0) {
      return false;
    }
  }
  return true;
}

// The ids of "app[-<launcher>]-<id>…": with the first piece taken as the
// launcher, then without (a launcher has no "-"; an id's own "-" is escaped,
// though not by every launcher).
std::vector<std::string> appIDs(std::string_view body) {
  // Any empty piece (from a leading, trailing or doubled '-') makes the whole body unusable, so
  // nothing is returned rather than a partial guess.
  const auto pieces = keyfile::split(body, '-');
  for (const auto piece : pieces) {
    if (piece.empty()) {
      return {};
    }
  }
  std::vector<std::string> ids;
  // Rejoins the pieces from `first` on with '-' and decodes escapes; for "flatpak-org.x.App",
  // add(1) gives "org.x.App" and add(0) gives "flatpak-org.x.App".
  const auto add = [&](size_t first) {
    std::string joined;
    for (size_t i = first; i < pieces.size(); ++i) {
      if (i > first) joined += '-';
      joined += pieces[i];
    }
    std::string id = unescapedUnitName(joined);
    if (isUsableID(id)) {
      ids.push_back(std::move(id));
    }
  };
  // The reading without the first piece is pushed first, as the likelier one; with a single piece
  // only the whole body is tried.
  if (pieces.size() > 1) {
    add(1);
  }
  add(0);
  return ids;
}

std::vector<std::string> desktopIDsOf(std::string_view leaf) {
  if (startsWith(leaf, "snap.") && endsWith(leaf, scopeSuffix)) {
    // Strips "snap." (5 bytes) and ".scope", so "snap.foo.bar-<uuid>.scope" leaves
    // "foo.bar-<uuid>".
    std::string_view body = leaf.substr(5, leaf.size() - 5 - scopeSuffix.size());
    // A trailing "-<uuid>" is 37 bytes, and size > 37 keeps at least one byte before it. Without a
    // UUID, whatever follows the last '-' is dropped. With no '-' at all, no app is named.
    if (body.size() > 37 && body[body.size() - 37] == '-' && isUUID(body.substr(body.size() - 36))) {
      body.remove_suffix(37);
    } else if (const size_t dash = body.rfind('-'); dash != std::string_view::npos) {
      body = body.substr(0, dash);
    } else {
      return {};
    }
    // The name runs up to the first '.', and the app is the rest; with no '.' the app is the name
    // itself, so a body of "foo" gives "foo_foo".
    const size_t dot = body.find('.');
    const std::string_view name = body.substr(0, dot);
    const std::string_view app = dot == std::string_view::npos ? name : body.substr(dot + 1);
    if (name.empty() || app.empty()) {
      return {};
    }
    std::string id = unescapedUnitName(std::string(name) + "_" + std::string(app));
    return isUsableID(id) ? std::vector<std::string>{std::move(id)} : std::vector<std::string>{};
  }
  if (!startsWith(leaf, "app-")) {
    return {};
  }
  if (endsWith(leaf, serviceSuffix)) {
    std::string_view body = leaf.substr(4, leaf.size() - 4 - serviceSuffix.size());
    body = body.substr(0, body.find('@'));
    return appIDs(body);
  }
  if (endsWith(leaf, scopeSuffix)) {
    const std::string_view body = leaf.substr(4, leaf.size() - 4 - scopeSuffix.size());
    // The last '-' must have a non-empty part after it; that part is cut off before the launcher
    // and id are split.
    const size_t dash = body.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == body.size()) {
      return {};  // a scope's name ends in its random part
    }
    return appIDs(body.substr(0, dash));
  }
  return {};
}

// Whether a slice holds units that name their processes: the user's
// applications, session and background slices, and the system's.
bool isNamingSlice(std::string_view slice) {
  // Accepts "app.slice" or "app-<anything>.slice", and the same for the other kinds.
  // "app.foo.slice" passes the '.' test but the return refuses it, since '.' is allowed only when
  // the name is exactly the kind plus ".slice".
  for (const std::string_view kind : {"app", "session", "background", "system"}) {
    if (slice.size() > kind.size() && startsWith(slice, kind) && endsWith(slice, sliceSuffix) &&
        (slice[kind.size()] == '.' || slice[kind.size()] == '-')) {
      return slice.size() == kind.size() + sliceSuffix.size() || slice[kind.size()] == '-';
    }
  }
  return false;
}

}  // namespace

std::string unescapedUnitName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // An escape needs all four bytes of "\xNN"; an incomplete one at the end is copied as written.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int high = hexValue(name[i + 2]);
      const int low = hexValue(name[i + 3]);
      // "\x00" would give a NUL byte, so it stays literal and no decoded name ever holds a NUL.
      if (high >= 0 && low >= 0 && high * 16 + low != 0) {
        text += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    text += name[i];
  }
  return text;
}

std::string unitDisplayName(std::string_view unit) {
  // Only the last suffix is dropped, so "foo.bar.service" shows as "foo.bar". A name whose only
  // dot is its first byte (dot == 0) is kept whole rather than shown empty.
  const size_t dot = unit.rfind('.');
  return unescapedUnitName(dot == std::string_view::npos || dot == 0 ? unit : unit.substr(0, dot));
}

AppName appNameOf(std::string_view cgroupPath) {
  // Trailing slashes would make the last piece empty, so they go before the split;
  // "/user.slice/x.service/" has the leaf "x.service".
  while (!cgroupPath.empty() && cgroupPath.back() == '/') {
    cgroupPath.remove_suffix(1);
  }
  const auto pieces = keyfile::split(cgroupPath, '/');
  const std::string_view leaf = pieces.back();
  // With one piece there is no parent; an empty parent never passes isNamingSlice.
  const std::string_view parent = pieces.size() > 1 ? pieces[pieces.size() - 2] : std::string_view();
  AppName name;
  name.desktopIDs = desktopIDsOf(leaf);
  const bool isUnit = endsWith(leaf, serviceSuffix) || endsWith(leaf, scopeSuffix);
  const bool perTab = startsWith(leaf, "vte-spawn-") || startsWith(leaf, "tmux-spawn-");
  // An app's scope without an entry is left to the other rules; its
  // services, like any service of the slices, take the unit's name.
  const bool appScope = (startsWith(leaf, "app-") || startsWith(leaf, "snap.")) && endsWith(leaf, scopeSuffix);
  // Terminal per-tab units keep their name wherever they sit. Other units keep it only when their
  // direct parent is a naming slice and they are not an app scope. So an app service inside
  // "app.slice" gets both desktop ids and a unit name.
  if (isUnit && (perTab || (isNamingSlice(parent) && !appScope))) {
    name.unit = std::string(leaf);
    // userUnit is set when any ancestor is a "user@….service" manager unit; otherwise it stays
    // false and the unit counts as the system's.
    for (const auto piece : pieces) {
      if (startsWith(piece, "user@") && endsWith(piece, serviceSuffix)) {
        name.userUnit = true;
      }
    }
  }
  return name;
}

}  // namespace platform::cgroups
