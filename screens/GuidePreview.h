#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "ui/features/settings/RecordingSettings.h"

class QPlainTextEdit;
class QPushButton;

// Shows the guide file an agent will get before it is written: what is
// written where, the whole text in a scrolling box, Cancel and Install.
// Install is the default button, so Return in the sheet installs.
class GuidePreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 520;
  static constexpr int boxHeight = 240;

  GuidePreview(const RecordingSettings::GuideRow& guide, const std::string& text, std::function<void()> install,
               std::function<void()> cancel, QWidget* parent = nullptr);

  static QString title(const RecordingSettings::GuideRow& guide);
  static QString explanation(const RecordingSettings::GuideRow& guide);

  QPlainTextEdit* textBox() const { return textBox_; }
  QPushButton* installButton() const { return installButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // The sheet's width and the height its wrapped texts take at it.
  QSize sizeHint() const override;

 private:
  QPlainTextEdit* textBox_;
  QPushButton* cancelButton_;
  QPushButton* installButton_;
};
