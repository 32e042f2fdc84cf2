#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

#include "design/DesignColor.h"
#include "design/TextStyle.h"

class QPainter;

enum class PillRole { primary, secondary };

// The look every pill label shares: one line, semibold, 12 px up to a height
// of 28 and 13 px above; above 28 the button also takes all the width offered.
namespace PillLabel {
TextStyle textStyle(double height);
bool fillsWidth(double height);
}  // namespace PillLabel

// The app's own flat capsule: a filled capsule exactly `height` high with the
// label padded inside it.
struct FlatPillStyle {
  PillRole role = PillRole::primary;
  double height = 28;

  const DynamicColor& labelColor() const;
  const DynamicColor& fill() const;
  double horizontalPadding() const;
  static double opacity(bool pressed) { return pressed ? 0.75 : 1.0; }

  friend bool operator==(const FlatPillStyle&, const FlatPillStyle&) = default;
};

// A capsule push button with a primary or secondary role. It asks for the
// glass look with `onGlass`, and gets it only where the surroundings allow
// glass (SurfaceEnvironment::drawsGlass); otherwise it is a FlatPillStyle.
// Clicks anywhere on the capsule count.
class PillButton : public QAbstractButton {
  Q_OBJECT

 public:
  using Role = PillRole;
  enum class Look { flat, glass };

  PillButton(const QString& title, Role role, double height, bool onGlass, std::function<void()> action,
             QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  Role role() const { return role_; }
  double pillHeight() const { return height_; }
  Look look() const;
  // The opacity the button is drawn at now: 0.4 disabled, 0.75 pressed, else 1.
  double opacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  QString title_;
  Role role_;
  double height_;
  bool onGlass_;
};

// A borderless text button in the link colour: 12 px, no underline, no
// padding.
class TextLink : public QAbstractButton {
  Q_OBJECT

 public:
  TextLink(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  static TextStyle textStyle() { return TextStyle::regular12; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// Draws a capsule of the rectangle's full height in fill, with an optional
// hairline of the separator colour around it.
void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, bool hairline = false);
