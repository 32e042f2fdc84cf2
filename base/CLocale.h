#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as the system writes and reads them everywhere: "." as the decimal
// point, no digit grouping, whatever locale the process runs in. A GUI program
// takes the user's locale for the C library (LC_NUMERIC), under which printf
// would write "3,5" and strtod would stop at the "."; everything here goes
// through a "C" locale object instead and may be called from any thread.
namespace CLocale {

// printf formatting in the "C" locale.
__attribute__((format(printf, 1, 2))) std::string printed(const char* format, ...);

// A whole number in plain ASCII digits ("-1234").
std::string decimal(int64_t value);

// The number that the whole text reads as in the "C" locale's strtod: decimal
// or hexadecimal notation with an optional exponent, "inf" and "nan" included.
// None for an empty text, leading white space or anything after the number.
std::optional<double> parseDouble(std::string_view text);

// The leading number of the text as strtod reads it in the "C" locale, with
// the count of characters it used (0 when the text starts with no number).
struct LeadingNumber {
  double value = 0;
  size_t length = 0;
};
LeadingNumber leadingDouble(std::string_view text);

}  // namespace CLocale
