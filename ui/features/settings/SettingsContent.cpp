/*
 * Turns an optional database status into the Settings window's rows. The collector list gets one
 * "Last sample" row. The database list gets the path, an owner row when another user owns the
 * file, and then either one "File" row (missing or unreadable) or the summary's size, sample,
 * first-sample and schema rows. The running flag and newer schema version are copied across
 * unchanged. The home-abbreviation helper trims trailing slashes from the home before handing the
 * work to PathText.
 */
#include "ui/features/settings/SettingsContent.h"

#include "core/reader/Format.h"
#include "desktop/PathText.h"

SettingsContent SettingsContent::make(const std::optional<DatabaseStatus>& status, Date now,
                                      const TimeZone& timeZone) {
  SettingsContent content;
  if (!status) {
    return content;
  }
  const std::optional<StoreSummary>& summary = status->summary;

  std::string lastSample = "None yet";
  // Without a summary or a recorded sample the row keeps "None yet"; otherwise it shows the local
  // time plus how long ago, e.g. "… (5 min ago)".
  if (summary && summary->lastSampleAt) {
    lastSample = Format::localTime(*summary->lastSampleAt, timeZone, false) + " (" +
                 Format::ago(*summary->lastSampleAt, wholeUnixSeconds(now)) + ")";
  }
  content.collector.push_back({"Last sample", lastSample, std::nullopt});

  content.database.push_back({"Path", status->path, std::nullopt});
  if (status->otherOwner) {
    content.database.push_back({"Owner", "Another user (uid " + std::to_string(*status->otherOwner) + ")", std::nullopt});
  }
  // A missing file is tested before the error, so it never shows as unreadable. A readable file
  // with no summary gets no row after "Path" and "Owner".
  if (!status->exists) {
    content.database.push_back({"File", "Not created yet", std::nullopt});
  } else if (status->error) {
    content.database.push_back({"File", "Cannot be read", status->error});
  } else if (summary) {
    content.database.push_back({"Size", Format::fileBytes(summary->sizeBytes), std::nullopt});
    content.database.push_back({"Samples", Format::count(summary->sampleCount), std::nullopt});
    if (summary->firstSampleAt) {
      content.database.push_back(
          {"First sample", Format::localTime(*summary->firstSampleAt, timeZone, false), std::nullopt});
    }
    content.database.push_back({"Schema version", std::to_string(summary->schemaVersion), std::nullopt});
  }

  content.collectorRunning = status->collectorRunning;
  content.newerSchema = status->newerSchema;
  return content;
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
  // "$HOME" may end in "/"; the folder is the same without it.
  while (home.size() > 1 && home.ends_with('/')) {
    home.remove_suffix(1);
  }
  return PathText::abbreviatingHome(path, home);
}
