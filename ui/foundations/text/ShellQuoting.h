#pragma once

#include <string>

// Texts put into shell command lines that the user copies or runs.
namespace ShellQuoting {

// The text unchanged when it holds only letters, numbers and "/", ".", "_",
// "-"; otherwise wrapped in single quotes.
std::string quoted(const std::string& text);
// Wrapped in single quotes, each "'" written as "'\''".
std::string singleQuoted(const std::string& text);
// A path inside the home folder as "~/" and the rest (quoted when needed),
// so that the shell still expands it; any other path single-quoted.
std::string pathFromHome(const std::string& path, const std::string& home);
// A path written to stand between double quotes: a leading home folder as
// "$HOME", for the shell to expand, and every backslash, double quote, "$"
// and backquote of the rest escaped with a backslash.
std::string forDoubleQuotes(const std::string& path, const std::string& home);

}  // namespace ShellQuoting
