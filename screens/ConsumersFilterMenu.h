#pragma once

#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

#include "design/Binding.h"
#include "design/TextStyle.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/features/consumers/ConsumerScope.h"
#include "ui/features/consumers/ConsumersContent.h"

class QAction;
class QMenu;

// The Consumers section's compact filter: a capsule with a filter symbol, the
// summary of the choices and a small chevron, opening a menu with the
// exclusive sections "Period" and, with content, "Show". Picking an entry
// writes its binding; a disabled scope is listed but cannot be picked.
class ConsumersFilterMenu : public QToolButton {
  Q_OBJECT

 public:
  struct Fields {
    Binding<ConsumerPeriod> period;
    Binding<ConsumerScope> scope;
    std::vector<ConsumerPeriod> periods;
    // The "Show" section's items; none without content, and then no section.
    std::optional<std::vector<ConsumersContent::ScopeItem>> scopes;
    bool isOnBattery = false;
  };

  static constexpr double verticalPadding = 4;
  static constexpr double horizontalPadding = 11;
  static constexpr double spacing = 5;
  static constexpr double filterSymbolSize = 11;
  static constexpr double chevronSize = 8;
  static const TextStyle& labelStyle();

  // The period's title, then " · " and the scope's title unless the scope is all.
  static std::string summary(ConsumerPeriod period, ConsumerScope scope, bool isOnBattery);
  // How far below the button's top the summary's baseline lies.
  static double firstBaseline();

  explicit ConsumersFilterMenu(Fields fields, QWidget* parent = nullptr);

  // New choices and bindings: the summary and the menu are drawn anew.
  void setFields(Fields fields);
  // The summary of the bindings' current values.
  QString summaryText() const { return summary_; }

  // The entries as they stand: the section headings are separators with text.
  QMenu* filterMenu() const;
  // The entry of a period or of a scope item; null when not offered.
  QAction* periodAction(ConsumerPeriod period) const;
  QAction* scopeAction(ConsumerScope scope) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildMenu();
  void refresh();

  Fields fields_;
  QString summary_;
  std::vector<std::pair<ConsumerPeriod, QAction*>> periodActions_;
  std::vector<std::pair<ConsumerScope, QAction*>> scopeActions_;
};
