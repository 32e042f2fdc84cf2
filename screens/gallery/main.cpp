// quillmere-gallery: draws every screen with every sample, light and dark,
// each also with increased contrast, to PNG files for people to look at.
//   quillmere-gallery --list       prints each entry: name, width, height (0: its own)
//   quillmere-gallery [--out DIR] [--scale 2]
//                                  writes the pictures and manifest.tsv (default: the build tree's gallery/),
//                                  at a device pixel ratio of 1 or, with --scale 2, of 2 ("@2x" files)
// Fonts, appearance, time zone (UTC) and pixel ratio are pinned and nothing
// moves with the clock, so the pictures are the same on every machine and run.
#include <QApplication>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "design/AppIcon.h"
#include "design/RenderLook.h"
#include "screens/ActivitySpinner.h"
#include "screens/gallery/GalleryEntry.h"
#include "screens/gallery/GalleryRender.h"

namespace {

int usage() {
  std::cerr << "usage: quillmere-gallery [--list] [--out DIR] [--scale 1|2]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  int pixelRatio = 1;
  QString out = QStringLiteral(QUILLMERE_GALLERY_DIR);
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--list") {
      list = true;
    } else if (argument == "--scale" && index + 1 < argc) {
      const std::string scale = argv[++index];
      if (scale != "1" && scale != "2") {
        return usage();
      }
      pixelRatio = scale == "2" ? 2 : 1;
    } else if (argument == "--out" && index + 1 < argc) {
      out = QString::fromLocal8Bit(argv[++index]);
    } else {
      return usage();
    }
  }

  ::setenv("TZ", "UTC", 1);
  ::tzset();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  QApplication application(argc, argv);
  RenderLook::pin();
  // The first-run header draws the app's own icon.
  application.setWindowIcon(AppIcon::icon());
  // Every run draws the same bytes: nothing moves with the clock.
  ActivitySpinner::setStill(true);

  const GalleryEntries entries = allGalleryEntries();
  if (list) {
    for (const GalleryEntry& entry : entries) {
      std::cout << entry.name() << '\t' << entry.width << '\t' << entry.height << '\n';
    }
    return 0;
  }
  if (!GalleryRender::writeAll(entries, out, std::cerr, pixelRatio)) {
    return 1;
  }
  std::cout << "wrote " << GalleryRender::appearanceFiles.size() * entries.size() << " pictures to "
            << out.toStdString() << "\n";
  return 0;
}
