#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The rules of desktop-style key files (desktop entries, mimeapps.list):
// groups of "key=value" lines with escaped string values.
namespace platform::keyfile {

// A string value with its escapes (\s, \n, \t, \r, \\) undone.
std::string unescaped(std::string_view value);
// The words of an Exec= value (already unescaped): split at blanks outside
// double quotes; inside them "\" escapes `"`, "`", "$" and "\". Field codes
// are removed, "%%" becomes "%"; a word that was only a field code is dropped.
std::vector<std::string> commandWords(std::string_view exec);
// The keys and values (escapes undone, blanks around both trimmed) of one
// group of a desktop-style key file, in file order. Comments and lines that
// are not "key=value" are skipped.
std::vector<std::pair<std::string, std::string>> groupEntries(std::string_view text, std::string_view group);
// The pieces between the separator bytes, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);
// The lines of a text, split at each line feed byte, a carriage return
// before it dropped.
std::vector<std::string_view> lines(std::string_view text);
// The items of a ";"-separated list, empty items dropped.
std::vector<std::string> listItems(std::string_view value);

}  // namespace platform::keyfile
