/*
 * Builds the popover's More button and its menu, and keeps both in step with the fields handed in
 * through setFields. The constructor creates the menu and two window-wide shortcuts once, then
 * sends the first fields through setFields like every later update. setFields refreshes the
 * tooltip and accessible name and rebuilds the menu's items only when their titles change. Every
 * item and shortcut calls the action held in fields_ at the time it fires, so new fields never
 * need new connections.
 */
#include "screens/PopoverMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include "ui/foundations/program/UpdateAvailability.h"
#include "design/DesignColor.h"
#include "design/Symbols.h"

namespace {

const QString settingsTitle = QStringLiteral("Settings\u2026");
const QString quitTitle = QStringLiteral("Quit Quillmere");

// The keys of a standard action on this platform, and the Ctrl chord the
// popover promises everywhere (some desktops bind no key to Preferences).
QList<QKeySequence> keys(QKeySequence::StandardKey standard, QKeyCombination chord) {
  // The platform's own bindings come first. The chord is added in front only when it is missing,
  // so it is never listed twice: if Quit already maps to Ctrl+Q the list is returned as it is.
  QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
  if (!keys.contains(QKeySequence(chord))) {
    keys.prepend(QKeySequence(chord));
  }
  return keys;
}

}  // namespace

PopoverMenu::PopoverMenu(Fields fields, QWidget* parent)
    : QAbstractButton(parent), fields_(std::move(fields)), menu_(new QMenu(this)) {
  setFixedSize(side, side);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, &PopoverMenu::openMenu);

  // The shortcuts act on the fields current at the time of the key press.
  quit_ = new QShortcut(this);
  quit_->setKeys(keys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
  quit_->setContext(Qt::WindowShortcut);
  connect(quit_, &QShortcut::activated, this, [this] { PopoverActions::call(fields_.actions.quit); });
  settings_ = new QShortcut(this);
  settings_->setKeys(keys(QKeySequence::Preferences, Qt::CTRL | Qt::Key_Comma));
  settings_->setContext(Qt::WindowShortcut);
  connect(settings_, &QShortcut::activated, this, [this] { PopoverActions::call(fields_.actions.openSettings); });

  // The parameter is move-constructed from fields_ before the body runs, so this routes the first
  // fields through the same path as every update. shownTitles_ is still empty here, and itemTitles
  // always returns at least three entries, so the first call always builds the menu.
  setFields(std::move(fields_));
}

void PopoverMenu::setFields(Fields fields) {
  fields_ = std::move(fields);
  const bool dot = showsUpdateDot();
  setToolTip(helpText(fields_));
  setAccessibleName(dot ? QStringLiteral("More, update available") : QStringLiteral("More"));
  // Comparing titles rather than fields keeps the open menu's items in place when only the actions
  // change. The empty entry for the separator takes part in the comparison.
  if (itemTitles() != shownTitles_) {
    rebuildMenu();
  }
  update();
}

bool PopoverMenu::showsUpdateDot() const { return fields_.availableUpdate && fields_.actions.checkForUpdates; }

// Three cases: with no updater, and with an updater but no known version, the text names only the
// items; with both, it leads with the new version.
QString PopoverMenu::helpText(const Fields& fields) {
  if (!fields.actions.checkForUpdates) {
    return QStringLiteral("Settings and Quit. Quitting closes the app; recording goes on.");
  }
  if (!fields.availableUpdate) {
    return QStringLiteral("Updates, Settings and Quit. Quitting closes the app; recording goes on.");
  }
  return QStringLiteral("Quillmere %1 is available. Updates, Settings and Quit.")
      .arg(QString::fromStdString(*fields.availableUpdate));
}

std::vector<QString> PopoverMenu::itemTitles() const {
  std::vector<QString> titles;
  if (fields_.actions.checkForUpdates) {
    // Only the first element is used as the update item's title.
    titles.push_back(QString::fromStdString(UpdateAvailability{fields_.availableUpdate, std::nullopt}.menuTitle()));
  }
  titles.push_back(settingsTitle);
  titles.push_back(QString());
  titles.push_back(quitTitle);
  return titles;
}

void PopoverMenu::rebuildMenu() {
  shownTitles_ = itemTitles();
  menu_->clear();
  if (fields_.actions.checkForUpdates) {
    // shownTitles_ was just filled from the same fields, so its front is the update title whenever
    // this branch runs.
    menu_->addAction(shownTitles_.front(), this, [this] { PopoverActions::call(fields_.actions.checkForUpdates); });
  }
  menu_->addAction(settingsTitle, this, [this] { PopoverActions::call(fields_.actions.openSettings); });
  menu_->addSeparator();
  menu_->addAction(quitTitle, this, [this] { PopoverActions::call(fields_.actions.quit); });
}

void PopoverMenu::openMenu() {
  // Below the button, its leading edges on the button's.
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

void PopoverMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::draw(painter, QRectF(rect()), "ellipsis", 13, Palette::secondaryLabel().color(), FontWeight::semibold);
  if (showsUpdateDot()) {
    // In the top-trailing corner, moved 2 to the left and 3 down.
    const QRectF dot(width() - dotSize - 2, 3, dotSize, dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::data().color());
    painter.drawEllipse(dot);
  }
}
