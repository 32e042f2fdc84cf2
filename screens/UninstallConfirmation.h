#pragma once

#include <QWidget>

#include <functional>

#include "design/Binding.h"
#include "ui/foundations/collector/UninstallPlan.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;
class TextLabel;

// Lists what an uninstall removes and offers to move the recorded data to
// the Trash too. The checkbox's value belongs to the caller (the binding);
// the list and the closing note follow it at once. No button is a default
// one: Return does nothing here, and only a click uninstalls. While the plan
// refuses the uninstall (a process Quillmere may not stop holds the data
// that would go), Uninstall is disabled and the reason stands beside it.
// Ticking the box moves neither it nor the buttons: the box comes before the
// texts it changes, and the room the longer form of those needs stays above
// the buttons.
class UninstallConfirmation : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 480;

  UninstallConfirmation(UninstallPlan plan, Binding<bool> deletesData, std::function<void()> uninstall,
                        std::function<void()> cancel, QWidget* parent = nullptr);

  // Shows the plan of the moment (a process may have started or ended since
  // the sheet opened); the same plan changes nothing.
  void setPlan(UninstallPlan plan);

  // The sentence above the list, and the lines shown now, in the plan's
  // order (the holder's line under the buttons among them).
  QString heading() const;
  QStringList lines() const;
  QString closingNote() const;
  // Why Uninstall is disabled, under it; empty while it is offered.
  QString blockedNote() const;

  QCheckBox* checkBox() const { return checkBox_; }
  QPushButton* uninstallButton() const { return uninstallButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // The sheet's width and the height its wrapped texts take at it.
  QSize sizeHint() const override;

 private:
  void showPlan();
  // The heading and the list for the box ticked or not.
  void showList(bool deleting);

  UninstallPlan plan_;
  Binding<bool> deletesData_;
  // The heading, the list and the closing note.
  QWidget* listed_;
  TextLabel* heading_;
  QVBoxLayout* list_;
  QCheckBox* checkBox_;
  TextLabel* closingNote_;
  TextLabel* holderLine_;
  int holderIndex_ = -1;
  TextLabel* blockedNote_;
  QPushButton* cancelButton_;
  QPushButton* uninstallButton_;
};
