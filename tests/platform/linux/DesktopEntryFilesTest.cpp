// Desktop entries in folders any program can write: FIFOs, devices, huge
// files and folders linked to themselves, with real files on disk. Every
// read runs in a forked copy with a time limit, so a reader that blocks
// fails its test.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/UnicodeText.h"
#include "platform/Notices.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopEntryFiles.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace desktop_entry_files_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DesktopEntries;
using testing_support::boundedRun;
using testing_support::TempDir;
using testing_support::writeFile;

// Prepends the group header and Type line; `relative` may hold a subfolder, as in
// vendor/tool.desktop.
void writeEntry(const fs::path& data, const std::string& relative, const std::string& body) {
  writeFile(data / "applications" / relative, "[Desktop Entry]\nType=Application\n" + body);
}

// The notices told while `work` runs, one a line, after what it returned.
std::string withNotices(const std::function<std::string()>& work) {
  // Notices are gathered through a shared pointer held by the writer lambda and appended after a
  // "\n--\n" separator, which the tests split on.
  auto told = std::make_shared<std::string>();
  platform::setNoticeWriter([told](const std::string& message) { *told += message + "\n"; });
  std::string answer = work();
  platform::setNoticeWriter(nullptr);
  return answer + "\n--\n" + *told;
}

TEST(DesktopEntryFilesTest, OnlyRegularFilesWithinTheLimitAreReadAndTheRestIsToldOnce) {
  TempDir data;
  const fs::path apps = data / "applications";
  writeEntry(data.path(), "org.example.Good.desktop", "Name=Good\n");
  // Opening a FIFO for reading blocks until a writer appears, so a reader that opens it without
  // checking its type would hang until boundedRun's limit.
  ASSERT_EQ(::mkfifo((apps / "x.desktop").c_str(), 0600), 0);
  // The link leads to a device that never ends; it must be rejected as not regular rather than
  // read.
  fs::create_symlink("/dev/zero", apps / "zero.desktop");
  // The Comment alone is maxFileBytes long, so the whole file is over the limit.
  writeEntry(data.path(), "big.desktop", "Name=Big\nComment=" + std::string(platform::desktopfiles::maxFileBytes, 'a') + "\n");
  // Exactly at the limit is still read.
  const std::string atLimitHead = "[Desktop Entry]\nName=At Limit\nComment=";
  // head + (maxFileBytes - head.size() - 1) filler + the final newline comes to exactly
  // maxFileBytes.
  writeFile(apps / "atlimit.desktop",
            atLimitHead + std::string(platform::desktopfiles::maxFileBytes - atLimitHead.size() - 1, 'b') + "\n");

  const auto answer = boundedRun(
      [&] {
        return withNotices([&] {
          DesktopEntries entries({data.path().string()}, {}, 0);
          std::string found;
          for (const char* id : {"org.example.Good", "x", "zero", "big", "atlimit"}) {
            const auto entry = entries.find(id);
            // Each rejected id shows "-" in place of a name.
            found += std::string(id) + "=" + (entry ? entry->name : "-") + ";";
          }
          entries.find("org.example.Good");  // a second look tells nothing again
          // expectedFound expects 1 here.
          found += std::to_string(entries.readCount());
          // The readers the app uses directly.
          for (const char* name : {"x.desktop", "zero.desktop", "big.desktop"}) {
            // Each of the three rejected files is expected to give "-" from readText too.
            found += platform::desktopfiles::readText((apps / name).string()) ? "+" : "-";
          }
          return found;
        });
      },
      60s);
  ASSERT_TRUE(answer) << "reading the entries blocked or failed";
  const std::string expectedFound = "org.example.Good=Good;x=-;zero=-;big=-;atlimit=At Limit;1---";
  EXPECT_EQ(answer->substr(0, answer->find("\n--\n")), expectedFound);
  // One line per folder and reason, each once: the direct reads of the same
  // files tell nothing again.
  const std::string told = answer->substr(answer->find("\n--\n") + 4);
  std::vector<std::string> lines;
  // Splits the notices into lines and sorts them, so the check does not depend on the order in
  // which they were told.
  for (size_t start = 0, end; (end = told.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(told.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  // The oversized file gets its own line, while both non-regular files share one line for their
  // folder.
  EXPECT_EQ(lines, (std::vector<std::string>{"skipped " + (apps / "big.desktop").string() + ": larger than 1 MB",
                                             "skipped 2 entries in " + apps.string() +
                                                 " that are not regular files: x.desktop, zero.desktop"}))
      << told;

  // The outcomes themselves.
  using Outcome = platform::SmallFile::Outcome;
  // Runs each read under the time limit too, and compares outcomes as their integer values in
  // text.
  const auto outcome = [](const fs::path& path, size_t limit) {
    return boundedRun([&] { return std::to_string(static_cast<int>(platform::readSmallRegularFile(path, limit).outcome)); },
                      60s);
  };
  EXPECT_EQ(outcome(apps / "x.desktop", 100), std::to_string(static_cast<int>(Outcome::notRegular)));
  EXPECT_EQ(outcome(apps / "zero.desktop", 100), std::to_string(static_cast<int>(Outcome::notRegular)));
  // A folder is notRegular, a missing file is unreadable, and the Good entry is tooLarge against a
  // limit of 10 bytes.
  EXPECT_EQ(outcome(apps, 100), std::to_string(static_cast<int>(Outcome::notRegular)));
  EXPECT_EQ(outcome(apps / "absent.desktop", 100), std::to_string(static_cast<int>(Outcome::unreadable)));
  EXPECT_EQ(outcome(apps / "org.example.Good.desktop", 10), std::to_string(static_cast<int>(Outcome::tooLarge)));
  // With room to spare, the bytes returned are exactly what writeEntry wrote.
  EXPECT_EQ(platform::readSmallRegularFile((apps / "org.example.Good.desktop").string(), 1000).bytes,
            "[Desktop Entry]\nType=Application\nName=Good\n");
}

TEST(DesktopEntryFilesTest, FoldersLinkedToThemselvesAreVisitedOnce) {
  TempDir data;
  const fs::path apps = data / "applications";
  for (int i = 0; i < 100; ++i) {
    writeEntry(data.path(), "app" + std::to_string(i) + ".desktop", "Name=App " + std::to_string(i) + "\n");
  }
  writeEntry(data.path(), "vendor/tool.desktop", "Name=Tool\n");
  for (int i = 0; i < 12; ++i) {
    // self0..self11 link applications to itself and up0..up11 link vendor back to it, so a walk
    // that followed links without remembering folders would never end.
    fs::create_directory_symlink(".", apps / ("self" + std::to_string(i)));
    fs::create_directory_symlink("..", apps / ("vendor/up" + std::to_string(i)));
  }
  // A second data folder whose applications folder is the first one.
  TempDir other;
  // The second data folder's applications folder resolves to the first, so it must not be listed
  // again.
  fs::create_directory_symlink(apps, other / "applications");

  const auto answer = boundedRun(
      [&] {
        const auto listing = platform::desktopfiles::list({data.path().string(), other.path().string()});
        DesktopEntries entries({data.path().string(), other.path().string()}, {}, 0);
        // A file in vendor/ is expected to be found under the id vendor-tool.
        return std::to_string(listing.files.size()) + " " + std::to_string(listing.folders.size()) + " " +
               (listing.capped ? "capped " : "whole ") + (entries.find("vendor-tool") ? "vendor-tool " : "- ") +
               (entries.find("app42") ? entries.find("app42")->name : "-");
      },
      60s);
  ASSERT_TRUE(answer) << "listing the folders blocked or ran away";
  // 101 files; the applications folder and vendor, each once.
  EXPECT_EQ(*answer, "101 2 whole vendor-tool App 42");
}

TEST(DesktopEntryFilesTest, TheNamesLookedAtAreCappedAndTheCapIsTold) {
  TempDir data;
  for (int i = 0; i < 30; ++i) {
    writeEntry(data.path(), "app" + std::to_string(i) + ".desktop", "Name=App\n");
  }
  const auto answer = boundedRun(
      [&] {
        return withNotices([&] {
          // The second argument caps the names looked at: 10 of the 30 files.
          const auto listing = platform::desktopfiles::list({data.path().string()}, 10);
          return std::to_string(listing.files.size()) + (listing.capped ? " capped" : " whole");
        });
      },
      60s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "10 capped\n--\nthe applications folders hold more than 10 names; "
                     "the desktop entries past them are left out\n");
}

TEST(DesktopEntryFilesTest, NamesAreCutToWhatADisplayNameCanShow) {
  using platform::desktopfiles::displayName;
  using platform::desktopfiles::maxNameCharacters;
  EXPECT_EQ(displayName("Text Editor"), "Text Editor");
  // 100'000 one-byte characters are cut to exactly maxNameCharacters.
  EXPECT_EQ(displayName(std::string(100'000, 'N')), std::string(maxNameCharacters, 'N'));
  // "e" and a combining accent is one character: never split.
  std::string accented;
  // 300 pairs of 3 bytes each, more than the cap in characters.
  for (size_t i = 0; i < 300; ++i) accented += "e\xCC\x81";
  const std::string cut = displayName(accented);
  EXPECT_EQ(UnicodeText::characterCount(cut), maxNameCharacters);
  // The cut keeps whole pairs: maxNameCharacters pairs of 3 bytes.
  EXPECT_EQ(cut, accented.substr(0, maxNameCharacters * 3));
  // Long characters stop at the byte limit, on a character's end.
  std::string family;
  // 100 repetitions of the same 18-byte sequence.
  for (size_t i = 0; i < 100; ++i) family += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string familyCut = displayName(family);
  EXPECT_LE(familyCut.size(), platform::desktopfiles::maxNameBytes);
  // The byte limit is reached first, and the cut is expected to fall only between whole 18-byte
  // repetitions.
  EXPECT_EQ(familyCut.size() % 18, 0u);
  EXPECT_FALSE(familyCut.empty());

  // As read from an entry file.
  TempDir data;
  // Both Name and Name[de] are longer than the cap; with locales {"de"} the Name[de] value is
  // chosen, and it is cut as well.
  writeEntry(data.path(), "long.desktop", "Name=" + std::string(100'000, 'L') + "\nName[de]=" + std::string(5000, 'D') + "\n");
  EXPECT_EQ(DesktopEntries({data.path().string()}, {}).find("long")->name, std::string(maxNameCharacters, 'L'));
  EXPECT_EQ(DesktopEntries({data.path().string()}, {"de"}).find("long")->name, std::string(maxNameCharacters, 'D'));
}

}  // namespace desktop_entry_files_test
