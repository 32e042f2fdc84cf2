#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/FirstRunContent.h"

class PillButton;
class QShortcut;
class QVBoxLayout;

// The first-run window's content: what Quillmere records and what not, that
// nothing leaves the machine and that a collector records in the background,
// and one button, "Start Recording", which is also the window's Return key.
// While a collector started outside Quillmere records, "Close" stands in its
// place; while something else that lasts keeps it disabled (the collector is
// unavailable, the database refuses recording), "Close" stands beside it.
// Either closes the window and is the Return key. Where a newer Quillmere
// wrote the database, "Start a New Database…" follows the refusal.
// It keeps no state: the host hands it a new content value with setContent()
// whenever the collector control changes.
class FirstRunScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int screenWidth = 540;

  struct InfoRow {
    std::string_view symbol;
    std::string_view title;
    std::string_view text;
  };
  // The four rows always shown, in order, as on a machine with a battery.
  static const std::vector<InfoRow>& fixedRows();
  // The "What is recorded" row's text: energy and the power draw only on a
  // machine that measures power, the battery only on one with a battery.
  static std::string recordedText(bool hasBattery, bool measuresPower);
  // The "It runs in the background" row's text: where Quillmere cannot set
  // its service up, Settings offers no pause nor removal of it.
  static std::string backgroundText(bool canSetUp);
  // The "Nothing leaves" row's text: the database in the home folder, or the
  // one named (FirstRunContent::databasePath); where that file is another
  // program's, that nothing goes into it.
  static std::string dataText(const std::optional<std::string>& databasePath, bool anotherProgramsFile = false);
  // The row shown when the app's collector replaces the script's.
  static const InfoRow& replacingRow();

  FirstRunScreen(FirstRunContent content, std::function<void()> start, QWidget* parent = nullptr);
  // `startNewDatabase`: "Start a New Database…", which the host confirms.
  FirstRunScreen(FirstRunContent content, std::function<void()> start, std::function<void()> startNewDatabase,
                 QWidget* parent = nullptr);

  void setContent(const FirstRunContent& content);
  const FirstRunContent& content() const { return content_; }

  // None while a collector started outside Quillmere records.
  PillButton* startButton() const { return startButton_; }
  // Only where the content offers Close.
  PillButton* closeButton() const { return closeButton_; }
  // Only where the content offers a new database.
  PillButton* newDatabaseButton() const { return newDatabaseButton_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The rows, the red texts and the action bar for the current content.
  void rebuild();
  void pressStart();
  void pressNewDatabase();

  FirstRunContent content_;
  std::function<void()> start_;
  std::function<void()> startNewDatabase_;
  QVBoxLayout* column_;
  // Everything below the header, rebuilt when the content changes.
  QWidget* body_ = nullptr;
  PillButton* startButton_ = nullptr;
  PillButton* closeButton_ = nullptr;
  PillButton* newDatabaseButton_ = nullptr;
  std::vector<QShortcut*> returnKeys_;
};
