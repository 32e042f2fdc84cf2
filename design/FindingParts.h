#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "design/AccessibleElement.h"
#include "design/Backdrop.h"
#include "design/Binding.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/WrapLayout.h"

// One capsule of a FilterChips row: the item's label, highlighted when it is
// the current choice. Its text never wraps or cuts.
class FilterChipButton : public QAbstractButton {
  Q_OBJECT

 public:
  struct Look {
    TextStyle text;
    const DynamicColor* ink = nullptr;
    const DynamicColor* fill = nullptr;

    friend bool operator==(const Look&, const Look&) = default;
  };

  // The selected chip is inverted (card text on a label fill) whatever its
  // state; others are quiet when disabled.
  static Look look(bool selected, bool enabled);

  explicit FilterChipButton(const QString& label, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  Look currentLook() const { return look(selected_, isEnabled()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool selected_ = false;
};

// A row of filter chips over the caller's identifiers, 6 apart, that wraps
// onto further lines where it is given less width than its chips take, so
// every chip stays whole. A chip is selected when its id equals the
// selection; clicking an enabled chip stores its id in the selection. A chip
// is disabled when its item is or when the row or one of its ancestors is.
template <typename ID>
class FilterChips : public QWidget {
 public:
  struct Item {
    ID id;
    QString label;
    bool isEnabled = true;

    friend bool operator==(const Item&, const Item&) = default;
  };

  FilterChips(std::vector<Item> items, Binding<ID> selection, QWidget* parent = nullptr)
      : QWidget(parent), items_(std::move(items)), selection_(std::move(selection)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new WrapLayout(this, 6);
    for (const Item& item : items_) {
      auto* chip = new FilterChipButton(item.label);
      chip->setEnabled(item.isEnabled);
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, id = item.id] {
        selection_.set(id);
        refresh();
      });
      row->addWidget(chip);
      chips_.push_back(chip);
    }
    refresh();
  }

  // Takes a new selection binding and reads it.
  void rebind(Binding<ID> selection) {
    selection_ = std::move(selection);
    refresh();
  }

  // Reads the selection again, after the caller changed it.
  void refresh() {
    const ID selected = selection_.get();
    for (size_t i = 0; i < items_.size(); ++i) {
      chips_[i]->setSelected(items_[i].id == selected);
    }
  }

  const std::vector<FilterChipButton*>& chips() const { return chips_; }

 private:
  std::vector<Item> items_;
  Binding<ID> selection_;
  std::vector<FilterChipButton*> chips_;
};

// One finding of the findings list: a tinted symbol, title, a second line and
// an optional cost. It draws its own selection and, on a selected row, focus.
// One element for assistive tools; the list around it takes the clicks.
class FindingListRow : public Backdrop {
  Q_OBJECT

 public:
  enum class Tone { open, ended, fixed };

  struct Fields {
    std::string symbol;
    Tone tone = Tone::open;
    QString title;
    QString subtitle;
    std::optional<QString> badge;
    std::optional<QString> cost;
    bool isSelected = false;
    bool isFocused = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  static IconCircle::Tone iconTone(Tone tone);
  // The subtitle, then " · " and the badge when there is one.
  static QString secondLine(const QString& subtitle, const std::optional<QString>& badge);
  static const DynamicColor& costColor(Tone tone) {
    return tone == Tone::open ? Palette::warn() : Palette::secondaryLabel();
  }
  // The soft data fill when selected, with the data border when also focused;
  // nothing on a row that is not selected.
  static RowBackground background(bool isSelected, bool isFocused);

  explicit FindingListRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};

// A small inset tile with a caption (wrapped onto as many lines as it needs)
// over a figure. One element for assistive tools.
class InnerTile : public Backdrop {
  Q_OBJECT

 public:
  // The figure shrinks to this share of its size before it is cut.
  static constexpr double figureMinimumScale = 0.6;

  InnerTile(const QString& label, const QString& value, const std::optional<QString>& unit,
            QWidget* parent = nullptr);
};

// A tinted block with a light bulb and a piece of advice the reader can select.
// Read as "Advice: " and the text.
class TipBlock : public Backdrop {
  Q_OBJECT

 public:
  static QString accessibilityLabel(const QString& text) { return QStringLiteral("Advice: ") + text; }

  explicit TipBlock(const QString& text, QWidget* parent = nullptr);
};
