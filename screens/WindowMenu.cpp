/*
 * Turns callbacks into actions with shortcuts through keyed(). The constructor uses it for the
 * menu's own three commands, and addWindowKeys uses it for a window that has no menu. The
 * constructor also registers those three actions on the parent window, so their keys fire there.
 */
#include "screens/WindowMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>

#include <utility>

namespace {

QAction* keyed(QAction* action, QKeyCombination key, std::function<void()> run) {
  action->setShortcut(QKeySequence(key));
  // The key works wherever the focus is inside the window, not only while
  // the menu is open.
  action->setShortcutContext(Qt::WindowShortcut);
  // The connection's context is the action, so the callback lives as long as the action; an empty
  // callback makes the trigger do nothing.
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
    if (run) {
      run();
    }
  });
  return action;
}

QAction* command(QMenu& menu, const QString& title, QKeyCombination key, std::function<void()> run) {
  return keyed(menu.addAction(title), key, std::move(run));
}

}  // namespace

WindowMenu::WindowMenu(Commands commands, QWidget* parent) : QMenu(QStringLiteral("Quillmere"), parent) {
  setObjectName(QStringLiteral("appMenu"));
  settings_ = command(*this, QStringLiteral("Settings\u2026"), Qt::CTRL | Qt::Key_Comma, std::move(commands.openSettings));
  // The update action is added as handed in, with no shortcut set here and without being
  // registered on the parent window.
  if (commands.checkForUpdates != nullptr) {
    addAction(commands.checkForUpdates);
  }
  addSeparator();
  close_ = command(*this, QStringLiteral("Close Window"), Qt::CTRL | Qt::Key_W, std::move(commands.closeWindow));
  quit_ = command(*this, QStringLiteral("Quit Quillmere"), Qt::CTRL | Qt::Key_Q, std::move(commands.quit));
  // The window takes the keys of the menu's commands as its own.
  if (parent != nullptr) {
    parent->addActions({settings_, close_, quit_});
  }
}

void WindowMenu::addWindowKeys(QWidget& window, std::function<void()> quit) {
  // The QPointer turns null once the window is destroyed, so a later trigger skips the close.
  QPointer<QWidget> closing(&window);
  window.addAction(keyed(new QAction(QStringLiteral("Close Window"), &window), Qt::CTRL | Qt::Key_W, [closing] {
    if (closing) {
      closing->close();
    }
  }));
  window.addAction(keyed(new QAction(QStringLiteral("Quit Quillmere"), &window), Qt::CTRL | Qt::Key_Q, std::move(quit)));
}
