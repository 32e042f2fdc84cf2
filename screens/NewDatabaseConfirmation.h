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
// Where no collector can record, nothing fills the new database.
inline constexpr const char* messageWithoutCollector =
    "The current database is renamed, not deleted, and stays in the same folder; a newer Quillmere can still read "
    "it. No collector can record here, so nothing is recorded into the new database until one can; the Collector "
    "section says why.";
// Where the service cannot run but the collector run in a terminal can, the
// new database fills only while it runs there.
inline constexpr const char* messageWithTerminal =
    "The current database is renamed, not deleted, and stays in the same folder; a newer Quillmere can still read "
    "it. Quillmere's collector service cannot run here, so the new database fills only while the collector runs in "
    "a terminal, with the command the welcome window then gives.";
inline constexpr const char* confirmTitle = "Set Aside and Start New";

// A window-modal dialog over `parent`, not yet shown, whose message says
// whether history starts again: `collectorCanRecord` is false where no
// collector of the app's can record, `terminalRecords` true where the
// collector run in a terminal still can (TerminalCollector::records).
QMessageBox* make(QWidget* parent, bool collectorCanRecord, bool terminalRecords = false);
// Its "Set Aside and Start New" button.
QPushButton* confirmButton(const QMessageBox& box);

}  // namespace NewDatabaseConfirmation
