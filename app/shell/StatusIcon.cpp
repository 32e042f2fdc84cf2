/*
 * Maps a menu-bar state to an image name and an accessibility label, and draws the status-item
 * pixmap. A template image from the compiled-in resources is tinted to a square as tall as the
 * bar, and the optional title follows it in semibold monospaced digits.
 */
#include "app/shell/StatusIcon.h"

#include <QPainter>

#include <cmath>

#include "base/UnicodeText.h"
#include "design/MonospacedDigits.h"
#include "design/TextStyle.h"

// Resources of a static library must be registered by name, outside any namespace.
static void registerMenuBarImages() { Q_INIT_RESOURCE(MenuBarImages); }

namespace StatusIcon {

// Calm, and any value outside the cases, falls through to the calm image.
std::string_view imageName(MenuBarState state) {
  switch (state) {
    case MenuBarState::finding:
      return "MenuBarFinding";
    case MenuBarState::paused:
      return "MenuBarPaused";
    case MenuBarState::calm:
      break;
  }
  return "MenuBarCalm";
}

std::string_view baseLabel(MenuBarState state) {
  switch (state) {
    case MenuBarState::finding:
      return "Quillmere, open findings";
    case MenuBarState::paused:
      return "Quillmere, collector not running";
    case MenuBarState::calm:
      break;
  }
  return "Quillmere";
}

std::string accessibilityLabel(MenuBarState state, const std::optional<std::string>& title) {
  std::string label(baseLabel(state));
  if (title) {
    // The title starts with "≈", which the label reads as "about".
    const std::string_view first = UnicodeText::prefixCharacters(*title, 1);
    label += ", about " + title->substr(first.size()) + " left on battery";
  }
  return label;
}

QImage image(std::string_view name) {
  // The static's initializer registers the resources once, on the first call only.
  static const bool registered = (registerMenuBarImages(), true);
  (void)registered;
  return QImage(QStringLiteral(":/menubar/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                QStringLiteral(".png"));
}

QPixmap render(const QImage& image, const std::optional<std::string>& title, const QColor& tint, int height,
               qreal devicePixelRatio) {
  const QFont font = TextStyle::semibold13.font();
  const QString text = title ? QStringLiteral(" ") + QString::fromStdString(*title) : QString();
  const double textWidth = text.isEmpty() ? 0 : MonospacedDigits::width(text, font);
  // The image takes a square as wide as the bar is tall; with no image, the text starts at 0.
  const int imageWidth = image.isNull() ? 0 : height;
  // Width is at least 1 so the pixmap is never empty. For example, height 22 and text width 30.2
  // give 22 + 31 = 53, and a ratio of 2 makes a 106 × 44 pixmap.
  const int width = std::max(1, imageWidth + static_cast<int>(std::ceil(textWidth)));

  QPixmap pixmap(QSize(static_cast<int>(std::ceil(width * devicePixelRatio)),
                       static_cast<int>(std::ceil(height * devicePixelRatio))));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  if (!image.isNull()) {
    // A template image: only its alpha counts, filled with the tint.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      QPainter tintPainter(&tinted);
      // SourceIn keeps each pixel's alpha and replaces its colour with the tint.
      tintPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tintPainter.fillRect(tinted.rect(), tint);
    }
    painter.drawImage(QRectF(0, 0, height, height), tinted);
  }
  if (!text.isEmpty()) {
    painter.setPen(tint);
    const QFontMetricsF metrics(font);
    // Centres the text's ascent-minus-descent box vertically. For example, height 22, ascent 12
    // and descent 3 put the baseline at 15.5.
    const double baseline = (height + metrics.ascent() - metrics.descent()) / 2.0;
    MonospacedDigits::draw(painter, QPointF(imageWidth, baseline), text, font);
  }
  return pixmap;
}

}  // namespace StatusIcon
