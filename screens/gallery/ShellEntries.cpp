// The main window's frame with a placeholder per section and with each
// section's sample screen inside it, the live pill, the
// notice card, the section placeholder and the chart-range control.
#include <QAction>

#include <memory>
#include <string>

#include "ui/foundations/program/AppSection.h"
#include "screens/LivePill.h"
#include "screens/MainWindowScreen.h"
#include "screens/NoticeCard.h"
#include "screens/NowRangeControl.h"
#include "screens/SectionPlaceholder.h"
#include "screens/WindowMenu.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

// Each case calls the sample builder from that section's entries file; `nowSample`, for instance,
// is the one-hour Now window. The trailing `nullptr` covers a value that none of the five cases
// matches.
QWidget* sectionSample(AppSection section) {
  switch (section) {
    case AppSection::now:
      return nowSample();
    case AppSection::timeline:
      return timelineSample();
    case AppSection::consumers:
      return consumersSample();
    case AppSection::findings:
      return findingsSample();
    case AppSection::week:
      return weekSample();
  }
  return nullptr;
}

// The text is built from the section's title: a title of "Now" gives "The Now section's screen is
// drawn here.". The section's system image name goes with it.
QWidget* sectionPlaceholder(AppSection section) {
  const std::string title(AppSections::title(section));
  return new SectionPlaceholder(title, "The " + title + " section's screen is drawn here.",
                                std::string(AppSections::systemImage(section)));
}

// The window's frame showing the section, with the live pill beside Now.
QWidget* mainWindow(AppSection section, QWidget* (*content)(AppSection)) {
  // The accessory callable returns a live `LivePill` only for Now and nullptr for any other
  // section. `content` decides whether placeholders or real samples fill the frame.
  return new MainWindowScreen(
      heldBinding(section), [] {},
      [](AppSection shown) -> QWidget* { return shown == AppSection::now ? new LivePill(true) : nullptr; }, content);
}

}  // namespace

void addShellEntries(GalleryEntries& entries) {
  // One entry per section in `AppSections::all`, each at a fixed 960×640.
  for (const AppSection section : AppSections::all) {
    entries.push_back({"mainWindow", std::string(toString(section)), 960, 640, false,
                       [section] { return mainWindow(section, sectionPlaceholder); }});
  }
  // Each section with its sample inside the frame, as a person sees it.
  for (const AppSection section : AppSections::all) {
    // These use a larger fixed 1100×760 frame than the placeholders, for the real samples.
    entries.push_back({"mainWindowSection", std::string(toString(section)), 1100, 760, false,
                       [section] { return mainWindow(section, sectionSample); }});
  }
  // The window's own menu, as its menu bar opens it.
  entries.push_back({"windowMenu", "quillmere", 0, 0, false, [] {
                       // The action and the menu are both parented to `owner`, so Qt deletes them
                       // with it.
                       auto* owner = new QWidget;
                       WindowMenu::Commands commands;
                       commands.checkForUpdates = new QAction(QStringLiteral("Check for Updates\u2026"), owner);
                       return poppedOut(owner, new WindowMenu(std::move(commands), owner));
                     }});
  // `true` draws the live state and `false` the paused one.
  entries.push_back({"livePill", "live", 0, 0, false, [] { return new LivePill(true); }});
  entries.push_back({"livePill", "paused", 0, 0, false, [] { return new LivePill(false); }});
  // A fixed 320 width; the height comes from the card. This dereferences the fixture's notice, so
  // that fixture must carry one.
  entries.push_back({"noticeCard", "popoverNowCollectorStopped", 320, 0, false, [] {
                       return new NoticeCard(*Fixtures::popoverNowCollectorStopped().notice);
                     }});
  // A fixed 720×360 frame with a message long enough to need wrapping.
  entries.push_back({"sectionPlaceholder", "longMessage", 720, 360, false, [] {
                       return new SectionPlaceholder(
                           "Nothing recorded yet",
                           "The collector writes what each app used every few seconds. Once it has run for a while, "
                           "this section fills in. If it stays empty, open Settings and check that the collector is "
                           "running and writes the database this app reads.",
                           "clock");
                     }});
  // The window's range set with six hours selected; the next entry uses the popover's set with one
  // hour.
  entries.push_back({"nowRangeControl", "window", 0, 0, false, [] {
                       return NowRangeControl::make(NowRanges::windowRanges, heldBinding(NowRange::sixHours));
                     }});
  entries.push_back({"nowRangeControl", "popover", 0, 0, false, [] {
                       return NowRangeControl::make(NowRanges::popoverRanges, heldBinding(NowRange::oneHour));
                     }});
}
