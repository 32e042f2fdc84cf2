/*
 * Text helpers for slash-separated paths: joining, taking the parent folder, expanding a leading
 * tilde before normalizing, and shortening paths under home.
 */
#include "ui/PathText.h"

#include "ui/shell/LaunchOptions.h"

namespace PathText {

std::string appending(std::string_view base, std::string_view component) {
  std::string result(base);
  // No slash is added to an empty base or after an existing one: "" and "a" give "a", while
  // "/usr/" and "bin" give "/usr/bin".
  if (!result.empty() && !result.ends_with('/')) {
    result += '/';
  }
  result += component;
  return result;
}

std::string folder(std::string_view path) {
  const size_t slash = path.rfind('/');
  // A name without a slash has no folder, and "/etc" gives "/" rather than an empty string.
  if (slash == std::string_view::npos) {
    return "";
  }
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string standardized(std::string_view path, std::string_view home) {
  std::string expanded(path);
  // Only a lone "~" or a "~/" prefix expands; "~name" stays as written, and relative results skip
  // normalizing.
  if (path == "~" || path.starts_with("~/")) {
    expanded = std::string(home) + std::string(path.substr(1));
  }
  return expanded.starts_with('/') ? LaunchPaths::standardized(expanded) : expanded;
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
  // Home must end at a component boundary: with home "/home/u", "/home/uv" is unchanged while
  // "/home/u/x" becomes "~/x". An empty or "/" home shortens nothing.
  if (!home.empty() && home != "/" && path.starts_with(home) &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

}  // namespace PathText
