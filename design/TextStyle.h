#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QWidget;

// The six weights the app's text comes in.
enum class FontWeight { light, regular, medium, semibold, bold, heavy };

QFont::Weight toQFontWeight(FontWeight weight);

// A font (size in logical pixels, weight, rounded or not) with its line height
// and letter tracking: the app's type presets.
struct TextStyle {
  double size = 13;
  // On the 100...900 scale: 400 regular, 600 semibold, 700 bold.
  int weight = 400;
  bool rounded = false;
  // A multiple of the size; 0 means not set.
  double lineHeight = 0;
  // A fraction of the size.
  double tracking = 0;

  static const TextStyle rounded38;
  static const TextStyle rounded30;
  static const TextStyle rounded28;
  static const TextStyle rounded24;
  static const TextStyle rounded22;
  static const TextStyle rounded21;
  static const TextStyle rounded20;
  static const TextStyle rounded20Window;
  static const TextStyle rounded17;
  static const TextStyle rounded16;
  static const TextStyle rounded15;
  static const TextStyle regular14;
  static const TextStyle semibold13;
  static const TextStyle regular13;
  static const TextStyle regular12;
  static const TextStyle regular11;
  static const TextStyle semibold10_5;

  FontWeight fontWeight() const;
  // Extra space between the lines of wrapped text: only line heights above
  // 1.2 add any, and none ever tightens the lines.
  double lineSpacing() const;
  // The letter spacing in logical pixels.
  double trackingPixels() const { return size * tracking; }
  // Inter at the style's size and weight with its tracking; DejaVu Sans where
  // Inter lacks a glyph. No rounded face is installed, so rounded styles use
  // Inter too.
  QFont font() const;

  TextStyle withWeight(int newWeight) const;
  TextStyle withSize(double newSize) const;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

inline constexpr TextStyle TextStyle::rounded38{38, 700, true, 1.0, -0.01};
inline constexpr TextStyle TextStyle::rounded30{30, 700, true, 1.0, 0};
inline constexpr TextStyle TextStyle::rounded28{28, 700, true, 1.05, 0};
inline constexpr TextStyle TextStyle::rounded24{24, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::rounded22{22, 700, true, 1.15, 0};
inline constexpr TextStyle TextStyle::rounded21{21, 700, true, 1.2, 0};
inline constexpr TextStyle TextStyle::rounded20{20, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::rounded20Window{20, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::rounded17{17, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::rounded16{16, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::rounded15{15, 700, true, 0, 0};
inline constexpr TextStyle TextStyle::regular14{14, 400, false, 1.5, 0};
inline constexpr TextStyle TextStyle::semibold13{13, 600, false, 0, 0};
inline constexpr TextStyle TextStyle::regular13{13, 400, false, 0, 0};
inline constexpr TextStyle TextStyle::regular12{12, 400, false, 0, 0};
inline constexpr TextStyle TextStyle::regular11{11, 400, false, 0, 0};
inline constexpr TextStyle TextStyle::semibold10_5{10.5, 600, false, 0, 0};

// Gives a widget (and the children that inherit its font) the style's font
// and tracking. Line spacing needs the text laid out: TextLabel and
// StyledText apply it.
void applyTextStyle(QWidget& widget, const TextStyle& style);

// Painted text in a style: wrapped at a width, with the style's line spacing
// between the lines.
namespace StyledText {
// The size the text takes when wrapped at width (no wrapping when width < 0).
QSizeF size(const QString& text, const TextStyle& style, double width = -1);
// Draws the text wrapped inside rect with the painter's pen, aligned
// horizontally and vertically by alignment.
void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
          const TextStyle& style);
}  // namespace StyledText
