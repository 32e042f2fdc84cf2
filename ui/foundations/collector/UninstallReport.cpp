/*
 * Collects, in order, what happened to each file of the uninstall, and separately the sentences of
 * whatever went wrong. leftInPlace adds to both lists, failed only to the failures, and append
 * places another report's entries after this one's. failure joins the failure sentences into one
 * text, or gives none when there were none.
 */
#include "ui/foundations/collector/UninstallReport.h"

std::string UninstalledFile::line() const {
  switch (kind) {
    case Kind::movedToTrash:
      return "moved to the Trash: " + path;
    case Kind::removed:
      return "removed: " + path;
    case Kind::leftInPlace:
      return "left in place: " + path + " (" + reason + ")";
  }
  // Reached only for a kind value outside the three cases; the bare path is then returned.
  return path;
}

void UninstallReport::movedToTrash(const std::string& path) {
  files_.push_back({UninstalledFile::Kind::movedToTrash, path, {}});
}

void UninstallReport::removed(const std::string& path) { files_.push_back({UninstalledFile::Kind::removed, path, {}}); }

void UninstallReport::leftInPlace(const std::string& path, std::string reason, std::string sentence) {
  files_.push_back({UninstalledFile::Kind::leftInPlace, path, std::move(reason)});
  failures_.push_back(std::move(sentence));
}

void UninstallReport::failed(std::string sentence) { failures_.push_back(std::move(sentence)); }

void UninstallReport::append(const UninstallReport& other) {
  files_.insert(files_.end(), other.files_.begin(), other.files_.end());
  failures_.insert(failures_.end(), other.failures_.begin(), other.failures_.end());
}

std::optional<std::string> UninstallReport::failure() const {
  if (failures_.empty()) {
    return std::nullopt;
  }
  std::string text;
  for (const std::string& sentence : failures_) {
    // Sentences are joined with single spaces, with none leading.
    text += (text.empty() ? "" : " ") + sentence;
  }
  return text;
}
