#pragma once

namespace SectionHosts {

// Registers the screen of every section that has one with the section hosts.
// The app calls it once at start-up, before the main window first shows a
// section; tests that want one host's real screen call that host's own
// register function instead.
void registerStandardScreens();

}  // namespace SectionHosts
