#pragma once

#include <string>
#include <string_view>

// Lexical path operations: nothing here touches the file system.
namespace PathText {

// `base` followed by one "/" and `component` (no doubled "/" when `base`
// already ends with one).
std::string appending(std::string_view base, std::string_view component);

// The folder part: everything before the last "/" ("/" for a file at the
// root, "" for a bare name).
std::string folder(std::string_view path);

// A leading "~" (alone or before "/") becomes `home`; then, for an absolute
// path, empty and "." components are dropped and ".." removes the component
// before it (staying at the root), with no trailing "/". A relative path stays
// as it is.
std::string standardized(std::string_view path, std::string_view home);

// The lexical standardization alone, of an absolute path: empty and "."
// components are dropped, ".." removes the one before it (never above "/"),
// and no "/" ends it.
std::string standardizedAbsolute(std::string_view path);

// `path` with a leading `home` + "/" (or `home` itself) shown as "~".
std::string abbreviatingHome(std::string_view path, std::string_view home);

}  // namespace PathText
