#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "design/DesignColor.h"
#include "design/Surface.h"
#include "design/TextStyle.h"

// The small controls inside the section cards (Clear, "Now", the period
// menu): a plain, borderless button whose label, a row of an optional mark,
// the title and an optional trailing symbol, sits on a capsule filled with
// the track colour. The whole capsule takes clicks.
class CapsuleButton : public QAbstractButton {
  Q_OBJECT

 public:
  struct Look {
    TextStyle text;
    const DynamicColor* ink = &Palette::label();
    // A bold symbol before the title, in the ink.
    std::optional<std::string> leadingSymbol;
    // A 6 × 6 circle in the data colour before the title.
    bool leadingDot = false;
    // A bold symbol after the title, in the ink.
    std::optional<std::string> trailingSymbol;
    double symbolSize = 8;
    double spacing = 4;
    // Top and bottom, leading and trailing.
    double verticalPadding = 0;
    double horizontalPadding = 0;

    friend bool operator==(const Look&, const Look&) = default;
  };

  static constexpr double dotSize = 6;

  // An empty action does nothing.
  CapsuleButton(const QString& title, Look look, std::function<void()> action, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const Look& look() const { return look_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double markWidth() const;
  double trailingWidth() const;

  QString title_;
  Look look_;
};
