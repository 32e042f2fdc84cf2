/*
 * Pops a pop-up out of its screen, which becomes its hidden child, and names entries: consumers,
 * loading, 680 gives consumers-loading-w680.
 */
#include "screens/gallery/GalleryEntry.h"

QWidget* poppedOut(QWidget* owner, QWidget* popup) {
  popup->setParent(nullptr, popup->windowFlags());
  owner->hide();
  owner->setParent(popup);
  return popup;
}

std::string GalleryEntry::name() const {
  std::string name = screen + "-" + sample;
  if (namesWidth) {
    name += "-w" + std::to_string(width);
  }
  return name;
}
