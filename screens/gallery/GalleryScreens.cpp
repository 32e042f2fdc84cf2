#include <initializer_list>

#include "screens/gallery/GalleryEntry.h"

// Each screen adds its entries in its own <Screen>Entries.cpp: declare its
// function here and add it to the list below, one line each.
void addShellEntries(GalleryEntries& entries);
void addSettingsEntries(GalleryEntries& entries);
void addFindingsEntries(GalleryEntries& entries);
void addTimelineEntries(GalleryEntries& entries);
void addPopoverEntries(GalleryEntries& entries);
void addNowEntries(GalleryEntries& entries);
void addConsumersEntries(GalleryEntries& entries);
void addWeekEntries(GalleryEntries& entries);
void addChartEntries(GalleryEntries& entries);

GalleryEntries allGalleryEntries() {
  const std::initializer_list<void (*)(GalleryEntries&)> screens{
      addShellEntries,
      addSettingsEntries,
      addFindingsEntries,
      addTimelineEntries,
      addPopoverEntries,
      addNowEntries,
      addConsumersEntries,
      addWeekEntries,
      addChartEntries,
  };
  GalleryEntries entries;
  for (auto* add : screens) {
    add(entries);
  }
  return entries;
}
