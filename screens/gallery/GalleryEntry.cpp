#include "screens/gallery/GalleryEntry.h"

std::string GalleryEntry::name() const {
  std::string name = screen + "-" + sample;
  if (namesWidth) {
    name += "-w" + std::to_string(width);
  }
  return name;
}
