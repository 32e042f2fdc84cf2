#pragma once

#include <QString>
#include <QWidget>

#include "design/DesignColor.h"

// The window's "Live" / "Paused" indicator beside the Settings button: a dot
// (in a soft halo while live) and the word, 12 px, padded 6 on either side.
// It draws no background of its own and does not animate.
class LivePill : public QWidget {
  Q_OBJECT

 public:
  struct Look {
    const DynamicColor* dot = nullptr;
    // None while paused.
    const DynamicColor* halo = nullptr;
    QString text;
    QString accessibilityLabel;

    friend bool operator==(const Look&, const Look&) = default;
  };
  static Look look(bool isLive);

  static constexpr double dotSize = 7;
  static constexpr double haloPadding = 3;
  static constexpr double spacing = 6;
  static constexpr double horizontalPadding = 6;

  explicit LivePill(bool isLive, QWidget* parent = nullptr);

  bool isLive() const { return isLive_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isLive_;
};
