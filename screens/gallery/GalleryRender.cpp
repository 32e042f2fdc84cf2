/*
 * Draws one gallery entry offscreen into an image, and writes every entry in every appearance to
 * PNG files plus a tab-separated manifest. The appearance is applied before the entry's widget is
 * built, so the widget is styled by it. `render` sizes the widget, lets it lay out again until its
 * measured size stops changing, and then grabs it. `writeAll` calls `render` once per entry and
 * appearance, reads the symbol names that drawing collected, and restores the light appearance
 * when it is done.
 */
#include "screens/gallery/GalleryRender.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <memory>

#include "design/DesktopAppearance.h"
#include "design/Symbols.h"

namespace GalleryRender {
namespace {

// How often the size is measured again before the grab: a width-adaptive
// screen lays itself out anew once it has seen its width.
constexpr int settleRounds = 4;

// Each dimension comes from the entry when it is positive; otherwise the widget's size hint is
// used, or for height its height-for-width. The result is never below `minimumSizeHint` or 1×1.
// For example, a widget with no height-for-width, a hint of 300×200 and an entry of 320×0 gets
// 320×200.
QSize sizeFor(const GalleryEntry& entry, const QWidget& widget) {
  const int width = entry.width > 0 ? entry.width : widget.sizeHint().width();
  int height = entry.height;
  if (height <= 0) {
    height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
  }
  return QSize(width, height).expandedTo(widget.minimumSizeHint()).expandedTo(QSize(1, 1));
}

}  // namespace

// The unique_ptr owns the built widget, which is deleted when this returns.
QImage render(const GalleryEntry& entry, Appearance appearance, int pixelRatio) {
  DesktopAppearance::apply(appearance);
  std::unique_ptr<QWidget> widget(entry.make());
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->ensurePolished();
  widget->resize(sizeFor(entry, *widget));
  widget->show();
  // This loop runs at most `settleRounds` times and stops early once a fresh measure equals the
  // current size. Otherwise the grab takes the last size it set.
  for (int round = 0; round < settleRounds; ++round) {
    QApplication::processEvents();
    const QSize settled = sizeFor(entry, *widget);
    if (settled == widget->size()) {
      break;
    }
    widget->resize(settled);
  }
  // This lets the layout and paint of the last resize happen before the grab.
  QApplication::processEvents();
  if (pixelRatio <= 1) {
    return widget->grab().toImage();
  }
  // A 320×200 widget at ratio 2 gives a 640×400 image, and the painter keeps logical coordinates.
  // The fill comes first because `render` paints over whatever the image already holds.
  QImage image(widget->size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  widget->render(&image);
  return image;
}

bool writeAll(const GalleryEntries& entries, const QString& folder, std::ostream& errors, int pixelRatio) {
  const QDir out(folder);
  if (!QDir().mkpath(folder)) {
    errors << "cannot create the folder " << folder.toStdString() << "\n";
    return false;
  }
  bool ok = true;
  QString manifest = QStringLiteral("file\twidth\theight\n");
  // This discards names left from earlier drawing, so each later take reports only the image just
  // drawn.
  Symbols::takeUnknownNames();
  for (const GalleryEntry& entry : entries) {
    for (const auto& [appearance, suffix] : appearanceFiles) {
      const QImage image = render(entry, appearance, pixelRatio);
      const QString scale = pixelRatio > 1 ? QStringLiteral("@%1x").arg(pixelRatio) : QString();
      const QString file =
          QStringLiteral("%1-%2%3.png").arg(QString::fromStdString(entry.name()), QLatin1String(suffix), scale);
      // A failed save does not stop the run, and the manifest still lists the file.
      if (!image.save(out.filePath(file))) {
        errors << "cannot write " << out.filePath(file).toStdString() << "\n";
        ok = false;
      }
      manifest += QStringLiteral("%1\t%2\t%3\n").arg(file).arg(image.width()).arg(image.height());
      for (const std::string& name : Symbols::takeUnknownNames()) {
        errors << file.toStdString() << ": the symbol \"" << name << "\" is not in the symbol table\n";
        ok = false;
      }
    }
  }
  // This leaves the application in light rather than in the last appearance drawn.
  DesktopAppearance::apply(Appearance::light);
  QFile manifestFile(out.filePath(QStringLiteral("manifest.tsv")));
  if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || manifestFile.write(manifest.toUtf8()) < 0) {
    errors << "cannot write " << manifestFile.fileName().toStdString() << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace GalleryRender
