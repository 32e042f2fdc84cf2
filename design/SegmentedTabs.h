#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "design/Binding.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

// What the tab rules need of a segmented control.
class SegmentedControl {
 public:
  virtual ~SegmentedControl() = default;

  virtual int segmentCount() const = 0;
  virtual void setSegmentCount(int count) = 0;
  virtual void setSegmentLabel(int segment, const QString& label) = 0;
  virtual void setSegmentEnabled(int segment, bool enabled) = 0;
  // None clears the segment's tool tip.
  virtual void setSegmentToolTip(int segment, const std::optional<QString>& toolTip) = 0;
  // None when no segment is selected.
  virtual std::optional<int> selectedSegment() const = 0;
  virtual void selectSegment(int segment) = 0;
};

// One tab as the control shows it.
struct SegmentedTab {
  QString title;
  // Shown only in the tool tip.
  bool isLive = false;
  bool isEnabled = true;

  friend bool operator==(const SegmentedTab&, const SegmentedTab&) = default;
};

// How a row of tabs and a segmented control are kept in step.
namespace SegmentedTabRules {

// The title followed by ", live" for a live tab; none otherwise.
std::optional<QString> toolTip(const SegmentedTab& tab);

// Gives the control one segment per tab with its label, enabled state and
// tool tip, then selects `selectedTab` (an index into tabs) when there is one;
// with none the control's selection stays as it is.
void update(SegmentedControl& control, const std::vector<SegmentedTab>& tabs, std::optional<int> selectedTab);

// The tab a user's pick selects: the control's selected segment when it is
// one of the tabs and enabled; none otherwise.
std::optional<int> pick(const SegmentedControl& control, const std::vector<SegmentedTab>& tabs);

}  // namespace SegmentedTabRules

// A row of tabs that share the width equally on a rounded track: checkable
// buttons of which at most one is checked, drawn lifted. Nothing is selected until told or clicked. It takes
// the width it is offered, else its preferred one, at its preferred height.
class SegmentedTabsControl : public QWidget, public SegmentedControl {
  Q_OBJECT

 public:
  explicit SegmentedTabsControl(QWidget* parent = nullptr);

  int segmentCount() const override;
  void setSegmentCount(int count) override;
  void setSegmentLabel(int segment, const QString& label) override;
  void setSegmentEnabled(int segment, bool enabled) override;
  void setSegmentToolTip(int segment, const std::optional<QString>& toolTip) override;
  std::optional<int> selectedSegment() const override;
  void selectSegment(int segment) override;

  QAbstractButton* segmentButton(int segment) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 signals:
  // A user clicked a segment (never sent for a selection made in code).
  void picked();

 private:
  QHBoxLayout* row_;
  QButtonGroup* group_;
};

// Tabs of the screen's own tab type over a SegmentedTabsControl, two-way
// bound to the selected tab. update() runs after every change of the items
// or the selection; a user's pick writes the binding and runs it.
template <typename Tab>
class SegmentedTabs {
 public:
  struct Item {
    Tab tab;
    QString title;
    bool isLive = false;
    bool isEnabled = true;

    friend bool operator==(const Item&, const Item&) = default;
  };

  SegmentedTabs(std::vector<Item> items, Binding<Tab> selection, QWidget* parent = nullptr)
      : parent_(std::make_shared<Parent>(Parent{std::move(items), std::move(selection)})),
        control_(new SegmentedTabsControl(parent)) {
    QObject::connect(control_, &SegmentedTabsControl::picked, control_,
                     [parent = parent_, control = control_.data()] { changed(*parent, *control); });
    update();
  }

  SegmentedTabsControl* control() const { return control_; }
  const std::vector<Item>& items() const { return parent_->items; }

  void update(std::vector<Item> items) {
    parent_->items = std::move(items);
    update();
  }
  void update() {
    if (control_) {
      update(*parent_, *control_);
    }
  }
  // What a user's pick does; the control calls it itself.
  void changed() {
    if (control_) {
      changed(*parent_, *control_);
    }
  }

  // The rules over any control, for the current items and selection.
  static void update(SegmentedControl& control, const std::vector<Item>& items, const Tab& selection) {
    std::optional<int> selected;
    for (size_t index = 0; index < items.size(); ++index) {
      if (items[index].tab == selection) {
        selected = int(index);
        break;
      }
    }
    SegmentedTabRules::update(control, tabs(items), selected);
  }
  static void changed(const SegmentedControl& control, const std::vector<Item>& items, Binding<Tab>& selection) {
    if (const std::optional<int> index = SegmentedTabRules::pick(control, tabs(items))) {
      selection.set(items[size_t(*index)].tab);
    }
  }

 private:
  struct Parent {
    std::vector<Item> items;
    Binding<Tab> selection;
  };

  static std::vector<SegmentedTab> tabs(const std::vector<Item>& items) {
    std::vector<SegmentedTab> tabs;
    tabs.reserve(items.size());
    for (const Item& item : items) {
      tabs.push_back({item.title, item.isLive, item.isEnabled});
    }
    return tabs;
  }
  static void update(Parent& parent, SegmentedControl& control) {
    update(control, parent.items, parent.selection.get());
  }
  static void changed(Parent& parent, SegmentedControl& control) {
    changed(control, parent.items, parent.selection);
    // The new selection is confirmed like any other change.
    update(parent, control);
  }

  std::shared_ptr<Parent> parent_;
  QPointer<SegmentedTabsControl> control_;
};
