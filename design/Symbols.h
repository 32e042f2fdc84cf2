#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/DesignColor.h"
#include "design/TextStyle.h"

class QPainter;

// The app's symbols: each name the screens use stands for one glyph of the
// Material Icons font, drawn at a size and in a colour.
namespace Symbols {

struct Entry {
  std::string_view name;
  // The glyph's code point in the Material Icons font.
  char32_t glyph = 0;
};

// Every name the table knows, with its glyph.
std::span<const Entry> table();

// The glyph for a name; none for a name the table lacks.
std::optional<char32_t> glyph(std::string_view name);

// The icon font at a pixel size.
QFont font(double pixelSize);

// Draws the symbol centred in rect, size pixels high, in colour. Bold and
// heavier weights thicken the glyph's outline (the font has one weight).
// A name the table lacks is never a silent blank: it draws a small neutral
// circle and is recorded for takeUnknownNames().
void draw(QPainter& painter, const QRectF& rect, std::string_view name, double size, const QColor& color,
          FontWeight weight = FontWeight::regular);

// The unknown names drawn since the last call, in the order they were met;
// the list is emptied. Tests fail when it is not empty.
std::vector<std::string> takeUnknownNames();

}  // namespace Symbols

// One symbol as a widget of a fixed square size, in a palette colour that
// follows the appearance; hidden from assistive tools, as the text beside it
// says what it means.
class SymbolView : public QWidget {
  Q_OBJECT

 public:
  SymbolView(std::string name, double size, const DynamicColor& color, FontWeight weight = FontWeight::regular,
             QWidget* parent = nullptr);

  const std::string& name() const { return name_; }
  void setColor(const DynamicColor& color);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  double size_;
  const DynamicColor* color_;
  FontWeight weight_;
};
