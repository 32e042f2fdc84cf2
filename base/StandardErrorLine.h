#pragma once

#include <string>

// A line on standard error for what a program tells whoever runs it when no
// other place was set for it.
namespace StandardErrorLine {

// Writes the message and a line feed to descriptor 2, retrying short
// writes; stops silently at the first failure. Never throws.
void write(const std::string& message) noexcept;

}  // namespace StandardErrorLine
