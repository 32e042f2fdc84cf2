#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The app's "quillmere://" links: one opens a section of the app, the other
// one finding. Links arrive from outside, so parsing is strict: a link can
// only name a known section or a well-formed finding id.
struct AppLink {
  enum class Kind { finding, section };

  Kind kind = Kind::section;
  // A finding id, or a section name.
  std::string value;

  static constexpr std::string_view scheme = "quillmere";
  static constexpr std::array<std::string_view, 6> windowSections{"now",      "timeline", "consumers",
                                                                  "findings", "week",     "settings"};
  static constexpr std::array<std::string_view, 1> popoverSections{"today"};
  static constexpr std::string_view bundleIdentifier = "app.quillmere.Quillmere";

  static AppLink finding(std::string id) { return AppLink{Kind::finding, std::move(id)}; }
  static AppLink section(std::string name) { return AppLink{Kind::section, std::move(name)}; }

  // "quillmere://section/" + name or "quillmere://finding/" + id.
  std::string url() const;

  // The link of a URL text, or none when it is not a valid link: at most 128
  // bytes of printable ASCII without spaces, the scheme in any case, then
  // exactly "section/<known name>" or "finding/<valid id>".
  static std::optional<AppLink> parse(std::string_view url);

  friend bool operator==(const AppLink&, const AppLink&) = default;
};
