/*
 * Wraps a segmented tab row over the popover's tabs; the selection lives in the binding, and
 * setDisabled rebuilds the items from the same fixed list.
 */
#include "screens/PopoverTabControl.h"

#include <QHBoxLayout>

namespace {

QString title(PopoverTab tab) {
  const std::string_view text = PopoverTabs::title(tab);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

std::vector<PopoverTabControl::Tabs::Item> PopoverTabControl::items(const std::set<PopoverTab>& disabled) {
  std::vector<Tabs::Item> items;
  for (const PopoverTab tab : PopoverTabs::all) {
    // The third field is true only for the now tab; a tab listed in `disabled` gets false in the
    // fourth.
    items.push_back({tab, title(tab), tab == PopoverTab::now, disabled.count(tab) == 0});
  }
  return items;
}

PopoverTabControl::PopoverTabControl(Binding<PopoverTab> selection, std::set<PopoverTab> disabled, QWidget* parent)
    : QWidget(parent), tabs_(items(disabled), std::move(selection), this) {
  auto* row = new QHBoxLayout(this);
  // Zero margins, so the tabs span exactly this widget's width.
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(tabs_.control());
  tabs_.control()->setAccessibleName(QStringLiteral("Popover view"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PopoverTabControl::setDisabled(std::set<PopoverTab> disabled) { tabs_.update(items(disabled)); }
