/*
 * Draws a widget into an image in a chosen appearance and saves light and dark renders as PNG
 * files. render switches the application's appearance, passes the palette change on to the widget
 * tree, then polishes, lays out and sizes the widget, grabs it, and switches back.
 */
#include "tests/support/qt/WidgetRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include <stdexcept>

#include "design/DesktopAppearance.h"

namespace WidgetRender {

QString directory() {
  const QString path = QStringLiteral(QUILLMERE_RENDER_DIR);
  QDir().mkpath(path);
  return path;
}

namespace {

// Qt hands a new application palette to existing widgets only once its event
// loop has run, which tests never start; this does it for one widget tree.
void applyInTests(Appearance appearance, QWidget& widget) {
  DesktopAppearance::apply(appearance);
  QEvent paletteChange(QEvent::ApplicationPaletteChange);
  QCoreApplication::sendEvent(&widget, &paletteChange);
  // findChildren searches recursively, so every descendant gets the event.
  for (QWidget* child : widget.findChildren<QWidget*>()) {
    QCoreApplication::sendEvent(child, &paletteChange);
  }
}

}  // namespace

QImage render(QWidget& widget, Appearance appearance) {
  const Appearance previous = currentAppearance();
  applyInTests(appearance, widget);
  widget.ensurePolished();
  if (widget.layout() != nullptr) {
    widget.layout()->activate();
  }
  // A size the test has set is kept; only an empty or never-resized widget takes its preferred
  // size.
  if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) {
    widget.adjustSize();
  }
  QImage image = widget.grab().toImage();
  applyInTests(previous, widget);
  return image;
}

LightAndDark renderLightAndDark(QWidget& widget, const QString& name) {
  LightAndDark renders{render(widget, Appearance::light), render(widget, Appearance::dark)};
  const QDir folder(directory());
  // For the name toolbar this writes toolbar-light.png and toolbar-dark.png; a failed save throws.
  for (const auto& [image, suffix] : {std::pair{&renders.light, "light"}, std::pair{&renders.dark, "dark"}}) {
    const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(name, QLatin1String(suffix)));
    if (!image->save(path)) {
      throw std::runtime_error("cannot write the render " + path.toStdString());
    }
  }
  return renders;
}

}  // namespace WidgetRender
