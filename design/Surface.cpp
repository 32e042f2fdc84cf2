/*
 * Rounds insets to integer margins and converts card surfaces to and from text. It also stores the
 * surface and glass settings as dynamic properties on widgets. Reads walk up the parent chain to
 * the nearest widget that set a value.
 */
#include "design/Surface.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

QMargins EdgeInsets::toMargins() const {
  // QMargins takes left, top, right, bottom, so leading and trailing map to left and right. lround
  // turns 1.5 into 2.
  return {int(std::lround(leading)), int(std::lround(top)), int(std::lround(trailing)), int(std::lround(bottom))};
}

namespace CardSurfaces {

std::string_view toString(CardSurface surface) {
  switch (surface) {
    case CardSurface::window:
      return "window";
  }
  // This is reached only for a value outside the enum.
  return "window";
}

std::optional<CardSurface> parse(std::string_view text) {
  for (CardSurface surface : all) {
    if (toString(surface) == text) {
      return surface;
    }
  }
  return std::nullopt;
}

}  // namespace CardSurfaces

namespace SurfaceEnvironment {
namespace {

constexpr const char* cardSurfaceProperty = "quillmereCardSurface";
constexpr const char* drawsGlassProperty = "quillmereDrawsGlass";

// The value set on the widget or its nearest ancestor that has one.
QVariant inherited(const QWidget& widget, const char* property) {
  // The walk starts at the widget itself, and the first valid property wins.
  for (const QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
    QVariant value = current->property(property);
    if (value.isValid()) {
      return value;
    }
  }
  return {};
}

}  // namespace

void setCardSurface(QWidget& widget, CardSurface surface) {
  // The surface is stored as text so that cardSurface() can parse it back.
  widget.setProperty(cardSurfaceProperty, QString::fromUtf8(CardSurfaces::toString(surface).data(), qsizetype(CardSurfaces::toString(surface).size())));
}

CardSurface cardSurface(const QWidget& widget) {
  const QVariant value = inherited(widget, cardSurfaceProperty);
  if (!value.isValid()) {
    return CardSurface::window;
  }
  // Stored text that no surface matches falls back to window.
  return CardSurfaces::parse(value.toString().toStdString()).value_or(CardSurface::window);
}

void setDrawsGlass(QWidget& widget, bool drawsGlass) { widget.setProperty(drawsGlassProperty, drawsGlass); }

bool drawsGlass(const QWidget& widget) {
  const QVariant value = inherited(widget, drawsGlassProperty);
  // With no value anywhere up the chain, glass drawing stays on.
  return value.isValid() ? value.toBool() : true;
}

}  // namespace SurfaceEnvironment

namespace SurfaceFill {

const DynamicColor& trackOnGlass() { return Palette::trackOnGlass(); }

const DynamicColor& windowCard() { return Palette::windowCard(); }

const DynamicColor& knob() { return Palette::knob(); }

}  // namespace SurfaceFill
