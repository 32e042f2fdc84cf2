#include "ui/PathText.h"

#include <vector>

namespace PathText {

std::string appending(std::string_view base, std::string_view component) {
  std::string result(base);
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
  if (path == "~" || path.starts_with("~/")) {
    expanded = std::string(home) + std::string(path.substr(1));
  }
  const bool absolute = expanded.starts_with('/');
  std::vector<std::string_view> parts;
  const std::string_view text = expanded;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part == ".." && absolute) {
      continue;
    } else {
      parts.push_back(part);
    }
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      result += '/';
    }
    result += parts[i];
  }
  return result.empty() ? "." : result;
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
  if (!home.empty() && home != "/" && path.starts_with(home) &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

}  // namespace PathText
