#include "design/Symbols.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "design/Accessibility.h"

namespace Symbols {
namespace {

// Glyphs of the Material Icons font (its code points), chosen for the look of
// each symbol name.
constexpr std::array<Entry, 51> entries{{
    {"checkmark", 0xe5ca},                          // check
    {"chevron.right", 0xe5cc},                      // chevron_right
    {"chevron.down", 0xe5cf},                       // expand_more
    {"chevron.left", 0xe5cb},                       // chevron_left
    {"moon", 0xe51c},                               // dark_mode
    {"lightbulb", 0xe0f0},                          // lightbulb
    {"cpu", 0xe322},                                // memory
    {"ellipsis", 0xe5d3},                           // more_horiz
    {"app", 0xe3c6},                                // crop_square
    {"gearshape", 0xe8b8},                          // settings
    {"gearshape.2", 0xf10c},                        // miscellaneous_services
    {"apple.terminal", 0xeb8e},                     // terminal
    {"iphone", 0xe325},                             // phone_iphone
    {"ipad", 0xe331},                               // tablet_mac
    {"applewatch", 0xe334},                         // watch
    {"visionpro", 0xf082},                          // vrpano
    {"appletv", 0xe333},                            // tv
    {"bolt", 0xea0b},                               // bolt
    {"waveform.path.ecg", 0xeaa2},                  // monitor_heart
    {"internaldrive", 0xe1db},                      // storage
    {"memorychip", 0xe30d},                         // developer_board
    {"chart.line.uptrend.xyaxis", 0xe8e5},          // trending_up
    {"square.stack.3d.up", 0xe53b},                 // layers
    {"gauge.with.dots.needle.67percent", 0xe9e4},   // speed
    {"gauge.with.dots.needle.33percent", 0xe01b},   // av_timer
    {"exclamationmark.triangle", 0xe002},           // warning
    {"doc.text.magnifyingglass", 0xe880},           // find_in_page
    {"exclamationmark.magnifyingglass", 0xe1d2},    // troubleshoot
    {"chart.xyaxis.line", 0xe6e1},                  // show_chart
    {"list.bullet", 0xe241},                        // format_list_bulleted
    {"calendar", 0xe935},                           // calendar_today
    {"hourglass", 0xe88b},                          // hourglass_empty
    {"tray", 0xe156},                               // inbox
    {"arrow.down.app", 0xe884},                     // get_app
    {"clock", 0xe8b5},                              // schedule
    {"pause.circle", 0xe036},                       // pause_circle_outline
    {"calendar.badge.exclamationmark", 0xe615},     // event_busy
    {"checkmark.seal", 0xef76},                     // verified
    {"checkmark.circle", 0xe86c},                   // check_circle
    {"eye.slash", 0xe8f5},                          // visibility_off
    {"arrow.uturn.backward.circle", 0xe166},        // undo
    {"display", 0xe30c},                            // desktop_windows
    {"person.2", 0xe7fb},                           // people
    {"battery.75percent", 0xebd4},                  // battery_5_bar
    {"xmark", 0xe5cd},                              // close
    {"xmark.circle", 0xe888},                       // highlight_off
    {"minus.circle", 0xe15d},                       // remove_circle_outline
    {"lock", 0xe897},                               // lock
    {"clock.arrow.circlepath", 0xe889},             // history
    {"arrow.triangle.2.circlepath", 0xe627},        // sync
    {"line.3.horizontal.decrease", 0xe152},         // filter_list
}};

// Glyph outlines are made once at this size and scaled to the one asked for,
// so fractional sizes come out exact.
constexpr double outlineSize = 100;

std::vector<std::string>& unknownNames() {
  static std::vector<std::string> names;
  return names;
}

// The glyph's outline in an em square of outlineSize with its top left at 0, 0.
const QPainterPath& outline(char32_t code) {
  static QHash<char32_t, QPainterPath> cache;
  auto found = cache.constFind(code);
  if (found != cache.constEnd()) {
    return *found;
  }
  QPainterPath path;
  const QFont iconFont = font(outlineSize);
  // The font's em square sits on the baseline and rises by its ascent.
  path.addText(QPointF(0, QFontMetricsF(iconFont).ascent()), iconFont, QString::fromUcs4(&code, 1));
  return *cache.insert(code, path);
}

// How much a weight thickens the outline, as a fraction of the size.
double extraStroke(FontWeight weight) {
  switch (weight) {
    case FontWeight::semibold:
      return 0.03;
    case FontWeight::bold:
      return 0.05;
    case FontWeight::heavy:
      return 0.07;
    default:
      return 0;
  }
}

}  // namespace

std::span<const Entry> table() { return entries; }

std::optional<char32_t> glyph(std::string_view name) {
  const auto* found =
      std::find_if(entries.begin(), entries.end(), [name](const Entry& entry) { return entry.name == name; });
  if (found == entries.end()) {
    return std::nullopt;
  }
  return found->glyph;
}

QFont font(double pixelSize) {
  QFont iconFont(QStringLiteral("Material Icons"));
  // A missing glyph must not be taken from another font.
  iconFont.setStyleStrategy(QFont::NoFontMerging);
  if (pixelSize == std::floor(pixelSize)) {
    iconFont.setPixelSize(std::max(1, int(pixelSize)));
  } else {
    iconFont.setPointSizeF(pixelSize * 0.75);
  }
  return iconFont;
}

void draw(QPainter& painter, const QRectF& rect, std::string_view name, double size, const QColor& color,
          FontWeight weight) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const std::optional<char32_t> code = glyph(name);
  if (!code) {
    unknownNames().emplace_back(name);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::neutral().color());
    const double radius = size / 4;
    painter.drawEllipse(rect.center(), radius, radius);
    painter.restore();
    return;
  }
  painter.translate(rect.center() - QPointF(size / 2, size / 2));
  painter.scale(size / outlineSize, size / outlineSize);
  const QPainterPath& path = outline(*code);
  painter.fillPath(path, color);
  if (const double extra = extraStroke(weight); extra > 0) {
    QPen pen(color, extra * outlineSize);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
  }
  painter.restore();
}

std::vector<std::string> takeUnknownNames() { return std::exchange(unknownNames(), {}); }

}  // namespace Symbols

SymbolView::SymbolView(std::string name, double size, const DynamicColor& color, FontWeight weight, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), color_(&color), weight_(weight) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
  Accessibility::hide(*this);
}

void SymbolView::setColor(const DynamicColor& color) {
  color_ = &color;
  update();
}

QSize SymbolView::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Symbols::draw(painter, QRectF(rect()), name_, size_, color_->color(), weight_);
}
