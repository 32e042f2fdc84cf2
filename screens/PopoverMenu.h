#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "screens/PopoverActions.h"

class QMenu;
class QShortcut;

// The popover's More menu: a 26 × 26 "ellipsis" button that pulls down the
// update item (only with an updater), "Settings…", a separator and "Quit
// Quillmere". A dot on the button tells of a newer version. Ctrl+Q and Ctrl+,
// quit and open Settings while the popover has the keyboard, without opening
// the menu. The menu stays the same object across new fields, so an update
// that arrives while it is open does not close it.
class PopoverMenu : public QAbstractButton {
  Q_OBJECT

 public:
  struct Fields {
    PopoverActions actions;
    // The version of a newer release, when one is known.
    std::optional<std::string> availableUpdate;
  };

  static constexpr int side = 26;
  static constexpr int dotSize = 7;

  explicit PopoverMenu(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Whether the update dot shows: a version is known and there is an updater.
  bool showsUpdateDot() const;
  // The help text of the button for these fields.
  static QString helpText(const Fields& fields);

  QMenu* menu() const { return menu_; }
  QShortcut* quitShortcut() const { return quit_; }
  QShortcut* settingsShortcut() const { return settings_; }

  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The titles of the menu's items for the current fields; empty for the separator.
  std::vector<QString> itemTitles() const;
  void rebuildMenu();
  void openMenu();

  Fields fields_;
  QMenu* menu_;
  std::vector<QString> shownTitles_;
  QShortcut* quit_;
  QShortcut* settings_;
};
