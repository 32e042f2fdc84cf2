#include "platform/linux/SysFiles.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/linux/ProcFiles.h"

namespace platform::sysfiles {

std::optional<std::string> readText(const std::filesystem::path& path) {
  // Plain reads, no stream: every reading reads a dozen of these files.
  return procfs::readSmallFile(path.string());
}

std::optional<std::string> readLine(const std::filesystem::path& path) {
  auto text = readText(path);
  if (!text) {
    return std::nullopt;
  }
  const auto end = text->find('\n');
  if (end != std::string::npos) {
    text->resize(end);
  }
  while (!text->empty() && (text->back() == ' ' || text->back() == '\t' || text->back() == '\r')) {
    text->pop_back();
  }
  return text;
}

std::optional<int64_t> parseInteger(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
    ++begin;
  }
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n')) {
    --end;
  }
  if (begin == end) {
    return std::nullopt;
  }
  int64_t value = 0;
  const auto [pointer, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (error != std::errc() || pointer != text.data() + end) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> readInteger(const std::filesystem::path& path) {
  const auto line = readLine(path);
  return line ? parseInteger(*line) : std::nullopt;
}

std::vector<std::string> entryNames(const std::filesystem::path& folder, bool* exists) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator iterator(folder, error);
  if (exists) {
    *exists = !error;
  }
  if (error) {
    return names;
  }
  for (const std::filesystem::directory_iterator end; iterator != end; iterator.increment(error)) {
    if (error) {
      break;
    }
    names.push_back(iterator->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform::sysfiles
