#pragma once

#include <string>

// Texts put into shell command lines that the user copies or runs.
namespace ShellQuoting {

// The text unchanged when it holds only letters, numbers and "/", ".", "_",
// "-"; otherwise wrapped in single quotes.
std::string quoted(const std::string& text);
// Wrapped in single quotes, each "'" written as "'\''".
std::string singleQuoted(const std::string& text);

}  // namespace ShellQuoting
