#pragma once

class QMessageBox;
class QPushButton;
class QWidget;

// Asks before the current database is set aside for a new one. The
// confirming button has no special role; Cancel (also Escape) closes the
// dialog without doing anything.
namespace NewDatabaseConfirmation {

inline constexpr const char* title = "Start a new database?";
inline constexpr const char* message =
    "The current database is renamed, not deleted, and stays in the same folder; a newer Quillmere can still read "
    "it. History starts again from now.";
inline constexpr const char* confirmTitle = "Set Aside and Start New";

// A window-modal dialog over `parent`, not yet shown.
QMessageBox* make(QWidget* parent);
// Its "Set Aside and Start New" button.
QPushButton* confirmButton(const QMessageBox& box);

}  // namespace NewDatabaseConfirmation
