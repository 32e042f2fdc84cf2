#pragma once

#include <string>
#include <string_view>

// Percent-encoding byte by byte, as URLs and URIs carry text: the paths of
// the Trash's info files and of SQLite's file URIs, and the values of the
// agents' deep links.
namespace PercentEncoding {

// The characters always left as they are: letters, digits and "-._~".
extern const std::string_view unreserved;

// Every byte of `text` but the unreserved characters and those of
// `alsoKept` becomes "%" and two upper-case hexadecimal digits: a path keeps
// its "/" with `alsoKept` "/", a value inside a link keeps nothing more.
std::string encoded(std::string_view text, std::string_view alsoKept = {});

}  // namespace PercentEncoding
