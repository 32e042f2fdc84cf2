#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A parsed property list (XML or binary), as a small tree of values. Texts
// and dictionary keys are the bytes the file holds; data values keep their
// bytes in `text`.
struct PropertyList {
  enum class Kind { boolean, integer, real, text, data, date, array, dictionary, uid };

  Kind kind = Kind::text;
  bool boolean = false;
  // The integer as a signed 64-bit value (the format stores two's complement).
  int64_t integer = 0;
  // Reals; dates as seconds since 2001-01-01.
  double real = 0;
  std::string text;
  std::vector<PropertyList> array;
  std::vector<std::pair<std::string, PropertyList>> dictionary;

  bool isDictionary() const { return kind == Kind::dictionary; }
  // The value under a key of a dictionary; null when absent or not a dictionary.
  const PropertyList* find(std::string_view key) const;
  // The text under a key of a dictionary, when there is one and it is a text.
  std::optional<std::string> textValue(std::string_view key) const;
  // The texts under a key of a dictionary, when there is a list there that
  // holds only texts.
  std::optional<std::vector<std::string>> textListValue(std::string_view key) const;
};

// Parses bytes in any property list format the system reads (XML, binary);
// none when they are not a property list.
std::optional<PropertyList> parsePropertyList(std::string_view bytes);

// Reads a whole regular file and parses it; none when it cannot be read or
// parsed.
std::optional<PropertyList> readPropertyListFile(const std::string& path);

}  // namespace platform
