#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a pass over the applications folders left out, gathered so that it
// is told in a bounded number of lines however many files there are: one
// notice per folder and reason, with how many there were and the first few
// names, each told once per run (platform/Notices.h).
namespace platform::desktopfiles {

enum class SkipReason { notRegularFile, tooLarge };

// One notice: its key (the folder and the reason, so that a later pass with
// another count tells nothing again) and its words.
struct SkipNotice {
  std::string key;
  std::string message;

  friend bool operator==(const SkipNotice&, const SkipNotice&) = default;
};

class SkippedEntries {
 public:
  // Names shown in a notice; the rest are counted.
  static constexpr size_t namesShown = 3;

  // A file `name` (a path below `folder`) left out for `reason`; each file
  // once per pass.
  void add(const std::string& folder, std::string_view name, SkipReason reason);

  // By folder, then reason: a single file as "skipped <path>: <why>", more
  // as "skipped <n> entries in <folder> <why>: <first names in name order>
  // and <k> more".
  std::vector<SkipNotice> notices() const;

  // Tells each notice once per run.
  void tell() const;

 private:
  struct Group {
    size_t count = 0;
    // The least names in name order, at most namesShown.
    std::vector<std::string> first;
  };
  std::map<std::pair<std::string, SkipReason>, Group> groups_;
};

}  // namespace platform::desktopfiles
