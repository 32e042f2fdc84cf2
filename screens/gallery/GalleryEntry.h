#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "design/Binding.h"

// One picture of the gallery: a screen drawn from one sample, at a size.
struct GalleryEntry {
  // The screen's name, such as "noticeCard".
  std::string screen;
  // The Fixtures entry that feeds it, or a short name for the state shown.
  std::string sample;
  // The width to lay the screen out at; 0 takes the screen's preferred width.
  int width = 0;
  // The height; 0 takes the height the screen needs at its width.
  int height = 0;
  // Whether the width belongs in the file name: for width-adaptive sections
  // drawn at several window widths.
  bool namesWidth = false;
  // Builds the screen afresh; called once per appearance.
  std::function<QWidget*()> make;

  // "<screen>-<sample>", followed by "-w<width>" when the width is named.
  std::string name() const;
};

using GalleryEntries = std::vector<GalleryEntry>;

// Every screen's entries, in the order of the list in GalleryScreens.cpp.
GalleryEntries allGalleryEntries();

// Each section's screen with its main sample, for the section inside the
// window's frame; each is made in its own <Section>Entries.cpp.
QWidget* nowSample();
QWidget* timelineSample();
QWidget* consumersSample();
QWidget* findingsSample();
QWidget* weekSample();

// A pop-up (a menu, the prompt preview) drawn on its own: it leaves the
// screen that opens it, and that screen lives on, hidden, inside it for as
// long as the picture does.
QWidget* poppedOut(QWidget* owner, QWidget* popup);

// A binding to a value that the binding itself keeps, for screens drawn
// without their host.
template <typename T>
Binding<T> heldBinding(T value) {
  auto held = std::make_shared<T>(std::move(value));
  return {[held] { return *held; }, [held](T next) { *held = std::move(next); }};
}
