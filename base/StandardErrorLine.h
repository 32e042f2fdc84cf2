#pragma once

#include <functional>
#include <string>

// A line on standard error for what a program tells whoever runs it when no
// other place was set for it.
namespace StandardErrorLine {

// Writes the message and a line feed to descriptor 2, retrying short
// writes; stops silently at the first failure. Never throws.
void write(const std::string& message) noexcept;

// Gives the message to `writer` where the program set one, else writes it as
// write() does. A message the writer fails to take is dropped. Never throws.
void writeThrough(const std::function<void(const std::string&)>& writer, const std::string& message) noexcept;

}  // namespace StandardErrorLine
