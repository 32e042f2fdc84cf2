/*
 * Gathers the files a pass left out into groups keyed by folder and reason, and turns each group
 * into one notice. add() counts a file and keeps only the least few names in name order. notices()
 * builds each group's words from its count and those names. tell() hands each notice to noticeOnce
 * under its key.
 */
#include "platform/linux/SkippedEntries.h"

#include <algorithm>

#include "platform/Notices.h"
#include "platform/linux/DesktopEntryFiles.h"

namespace platform::desktopfiles {

namespace {

// Why: after a single path ("skipped <path>: <why>"), or after "skipped <n>
// entries in <folder>" for several.
std::string reasonWords(SkipReason reason, bool several) {
  // Whole mebibytes, rounded down by the integer division.
  const std::string megabytes = std::to_string(maxFileBytes / (1 << 20));
  switch (reason) {
    case SkipReason::notRegularFile:
      return several ? "that are not regular files" : "not a regular file";
    case SkipReason::tooLarge:
      return "larger than " + megabytes + " MB" + (several ? " each" : "");
  }
  // Reached only for a value outside the enum's cases: no words.
  return {};
}

}  // namespace

void SkippedEntries::add(const std::string& folder, std::string_view name, SkipReason reason) {
  Group& group = groups_[{folder, reason}];
  ++group.count;
  // The kept names stay sorted. A name goes in while fewer than namesShown are kept, or where it
  // sorts before the last one kept. For example, with {a, c, e} kept, "b" lands before "c" and "e"
  // is popped, while "f" is only counted.
  const auto place = std::lower_bound(group.first.begin(), group.first.end(), name);
  if (group.first.size() < namesShown || place != group.first.end()) {
    group.first.emplace(place, name);
    if (group.first.size() > namesShown) {
      group.first.pop_back();
    }
  }
}

std::vector<SkipNotice> SkippedEntries::notices() const {
  std::vector<SkipNotice> notices;
  for (const auto& [where, group] : groups_) {
    const auto& [folder, reason] = where;
    // The key holds the folder and the reason but not the count, so a later pass with a different
    // count repeats nothing.
    std::string key = "skipped\n" + folder + "\n" + std::to_string(static_cast<int>(reason));
    // A lone file is named by its full path, the folder joined with its name.
    if (group.count == 1) {
      notices.push_back({std::move(key), "skipped " + noticePath(folder + "/" + group.first.front()) + ": " +
                                             reasonWords(reason, false)});
      continue;
    }
    std::string names;
    for (const std::string& name : group.first) {
      names += (names.empty() ? "" : ", ") + noticePath(name);
    }
    // For example, 5 files with 3 names shown add " and 2 more".
    if (group.count > group.first.size()) {
      names += " and " + std::to_string(group.count - group.first.size()) + " more";
    }
    notices.push_back({std::move(key), "skipped " + std::to_string(group.count) + " entries in " + noticePath(folder) +
                                           " " + reasonWords(reason, true) + ": " + names});
  }
  return notices;
}

void SkippedEntries::tell() const {
  for (const SkipNotice& notice : notices()) {
    noticeOnce(notice.key, notice.message);
  }
}

}  // namespace platform::desktopfiles
