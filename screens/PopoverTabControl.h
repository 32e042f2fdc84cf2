#pragma once

#include <QWidget>

#include <set>
#include <vector>

#include "design/Binding.h"
#include "design/SegmentedTabs.h"
#include "ui/features/popover/PopoverTab.h"

// The popover's tabs "Now", "Battery" and "Today" over the selected-tab
// binding, across the width it is given. Now is the live tab; a disabled tab
// shows but cannot be picked. Named "Popover view" for assistive tools.
class PopoverTabControl : public QWidget {
  Q_OBJECT

 public:
  using Tabs = SegmentedTabs<PopoverTab>;

  // One item per tab, in order, the disabled ones not enabled.
  static std::vector<Tabs::Item> items(const std::set<PopoverTab>& disabled);

  PopoverTabControl(Binding<PopoverTab> selection, std::set<PopoverTab> disabled, QWidget* parent = nullptr);

  // Shows the binding's tab again and applies the disabled set.
  void setDisabled(std::set<PopoverTab> disabled);

  SegmentedTabsControl* control() const { return tabs_.control(); }

 private:
  Tabs tabs_;
};
