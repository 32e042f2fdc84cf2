#pragma once

#include <QList>
#include <QObject>

class AppModel;
class QAction;
class QWidget;

// The View menu's section commands: "Now", "Timeline", "Consumers",
// "Findings" and "Week" with Ctrl+1 to Ctrl+5, then a separator. Each only
// selects the model's section; it opens no window, so with the window
// closed the choice shows when it opens next.
//
// The shortcuts are application-wide, but without a global menu bar they
// reach the app only while one of its windows has focus: `addTo` puts the
// actions on every window that should answer them.
class SectionCommands final : public QObject {
  Q_OBJECT

 public:
  explicit SectionCommands(AppModel& model, QObject* parent = nullptr);

  // The five section actions and the separator after them, in menu order.
  const QList<QAction*>& actions() const { return actions_; }
  void addTo(QWidget* widget) const;

 private:
  QList<QAction*> actions_;
};
