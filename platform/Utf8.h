#pragma once

#include <string>
#include <string_view>

namespace platform {

// The bytes as UTF-8 text, every invalid sequence (a stray or truncated
// byte, an overlong form, a surrogate, a value above U+10FFFF) replaced by
// U+FFFD. Valid text comes back unchanged.
std::string replacingInvalidUtf8(std::string_view bytes);

// Appends the same to `out`.
void appendReplacingInvalidUtf8(std::string& out, std::string_view bytes);

}  // namespace platform
