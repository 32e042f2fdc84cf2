#include "ui/foundations/text/AgoRefresh.h"

#include <algorithm>

namespace AgoRefresh {

int64_t secondsUntilChange(int64_t moment, int64_t now) {
  // The steps of Format::ago: seconds below an hour (and before the moment),
  // then hours and minutes rounded to the nearest minute, then days and hours
  // rounded to the nearest hour. Beyond the range of the steps a minute does.
  if (now < moment || now - moment < 3600) {
    return 1;
  }
  const int64_t elapsed = now - moment;
  if (elapsed < 86370) {
    return 60 - (elapsed + 30) % 60;
  }
  if (elapsed > INT64_MAX - 1800) {
    return 60;
  }
  return 3600 - (elapsed + 1800) % 3600;
}

std::optional<int64_t> nextChange(std::initializer_list<std::optional<int64_t>> moments, int64_t now) {
  std::optional<int64_t> first;
  for (const std::optional<int64_t>& moment : moments) {
    if (!moment) {
      continue;
    }
    const int64_t at = now + secondsUntilChange(*moment, now);
    first = first ? std::min(*first, at) : at;
  }
  return first;
}

}  // namespace AgoRefresh
