#pragma once

#include <string>
#include <string_view>

// Percent-encoding of the texts that agents' deep links carry: prompts,
// folder paths and file URLs.
namespace LinkEncoding {

// The characters left as they are: letters, digits and "-._~".
extern const std::string_view unreserved;

// Every byte of the text outside `unreserved` becomes "%" and two upper-case
// hexadecimal digits.
std::string encode(std::string_view text);

}  // namespace LinkEncoding
