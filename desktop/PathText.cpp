/*
 * Joins paths, takes their folder, expands "~", collapses "." and "..", and shows the home folder
 * as "~", all on text alone.
 */
#include "desktop/PathText.h"

#include <algorithm>
#include <vector>

namespace PathText {

std::string appending(std::string_view base, std::string_view component) {
  std::string result(base);
  // With an empty base the component stands alone: appending("", "x") is "x", not "/x".
  if (!result.empty() && !result.ends_with('/')) {
    result += '/';
  }
  result += component;
  return result;
}

std::string folder(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return "";
  }
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string standardized(std::string_view path, std::string_view home) {
  std::string expanded(path);
  // "~user" is not expanded; being relative, it comes back unchanged.
  if (path == "~" || path.starts_with("~/")) {
    expanded = std::string(home) + std::string(path.substr(1));
  }
  return expanded.starts_with('/') ? standardizedAbsolute(expanded) : expanded;
}

std::string standardizedAbsolute(std::string_view path) {
  // Bytes, as the file system splits them: a "/" is a separator even before a combining mark.
  std::vector<std::string_view> components;
  size_t begin = 0;
  while (begin <= path.size()) {
    // Clamping npos to the size ends the last component at the text's end, and begin then passes
    // the size, which ends the loop.
    const size_t slash = std::min(path.find('/', begin), path.size());
    const std::string_view component = path.substr(begin, slash - begin);
    begin = slash + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    if (component == "..") {
      // With nothing left, ".." is dropped, so "/.." gives "/".
      if (!components.empty()) {
        components.pop_back();
      }
      continue;
    }
    components.push_back(component);
  }
  if (components.empty()) {
    return "/";
  }
  std::string result;
  for (const std::string_view component : components) {
    result += '/';
    result += component;
  }
  return result;
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
  // The boundary check keeps home "/home/u" from matching "/home/user/x".
  if (!home.empty() && home != "/" && path.starts_with(home) &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    std::string shown = "~";
    shown += path.substr(home.size());
    return shown;
  }
  return std::string(path);
}

}  // namespace PathText
