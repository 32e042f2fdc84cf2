#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "design/LineText.h"

// A row's name with its short secondary text after it, on one line. When the
// two do not fit, the secondary text yields first (cut at its end, then left
// out); only then is the name cut, in the middle, and never below the width
// of its first `keptCharacters` characters. Nothing is cut while there is room.
namespace NameLineFit {

inline constexpr int keptCharacters = 12;

struct Fit {
  QString name;
  // Absent when the secondary text is left out (or there is none).
  std::optional<QString> meta;

  friend bool operator==(const Fit&, const Fit&) = default;
};

// The texts shown in `width` with `spacing` between name and secondary text.
Fit fit(const QString& name, const std::optional<QString>& meta, const LineTextLook& nameLook,
        const LineTextLook& metaLook, double spacing, double width);

// The narrowest the name may become: its first characters and an ellipsis
// (the whole name when it is that short).
double minimumNameWidth(const QString& name, const LineTextLook& look);

}  // namespace NameLineFit

class NameLine : public QWidget {
  Q_OBJECT

 public:
  NameLine(const QString& name, std::optional<QString> meta, const LineTextLook& nameLook,
           const LineTextLook& metaLook, double spacing, QWidget* parent = nullptr);

  NameLineFit::Fit currentFit() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  std::optional<QString> meta_;
  LineTextLook nameLook_;
  LineTextLook metaLook_;
  double spacing_;
};
