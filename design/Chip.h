#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "design/DesignColor.h"
#include "design/Surface.h"
#include "design/TextStyle.h"

// A small capsule label: a warning, a neutral fact, a unit, a done state or a
// compact tag, in the popover's or the window's type sizes. It always keeps
// its full text on one line.
class Chip : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { severity, severityPlain, neutral, unit, done, small };
  enum class Size { popover, window };

  // How a kind looks at a size: everything the chip draws with.
  struct Look {
    // A 6 × 6 dot before the text.
    bool dot = false;
    // The pixel size of the bold checkmark before the text, when there is one.
    std::optional<double> checkmarkSize;
    TextStyle text;
    const DynamicColor* ink = nullptr;
    const DynamicColor* fill = nullptr;
    EdgeInsets padding;

    friend bool operator==(const Look&, const Look&) = default;
  };

  static Look look(Kind kind, Size size);

  static constexpr double dotSize = 6;
  static constexpr double itemSpacing = 6;

  Chip(const QString& text, Kind kind, Size size, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  Kind kind() const { return kind_; }
  Size chipSize() const { return size_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Kind kind_;
  Size size_;
};
