#pragma once

#include <QFrame>

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "design/Card.h"
#include "design/Chip.h"
#include "design/Rows.h"
#include "screens/FindingsActions.h"
#include "screens/ResetTimer.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

class FindingFacts;
class FindingPeriodChart;
class OpenInAgentButton;
class PillButton;
class QAbstractButton;
class QLabel;
class TextLabel;
class TextLink;

// The prompt preview under the prompt and its buttons: the prompt in a
// scrolling monospaced text the reader can select, in the card's column
// above "Evidence and details". "Preview prompt ›" opens and closes it, and
// so does Escape inside it.
class PromptPreview : public QFrame {
  Q_OBJECT

 public:
  static constexpr QSize previewSize{460, 280};

  explicit PromptPreview(QWidget* parent);

  void setPrompt(const std::string& prompt);
  QLabel* text() const { return text_; }

 signals:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* text_;
};

// One finding on the Findings screen: what it is, its period chart, the
// advice, the user's status and notes, the prompt with the status, copy and
// agent buttons, and the collapsible "Evidence and details". It shows what
// its content says and reports the user's choices through the actions. Its
// three flags (the prompt preview open, "Copied", the details expanded)
// belong to the card: new content keeps them.
class FindingDetailCard : public Card {
  Q_OBJECT

 public:
  using ResetTimer = ::ResetTimer;
  // A Qt single-shot timer.
  static ResetTimer singleShotTimer();

  static constexpr int copiedMilliseconds = 1500;
  static constexpr double buttonHeight = 36;
  static constexpr int maxNotesShown = 3;

  FindingDetailCard(FindingDetailContent content, bool isSaving, FindingsActions actions, QWidget* parent = nullptr,
                    ResetTimer timer = singleShotTimer());

  // New content from the screen, in the same place: the flags stay.
  void setContent(FindingDetailContent content, bool isSaving, FindingsActions actions);
  // Why the last status change could not be saved, said under the buttons;
  // none hides it. Takes effect with the next content when that follows.
  void setSaveFailure(std::optional<std::string> text);
  const FindingDetailContent& content() const { return content_; }

  static IconCircle::Tone iconTone(FindingGroup group);
  static Chip::Kind chipKind(ChipTone tone);
  // The line under the notes: the content's caption, else the count of the
  // notes past the first three, else none.
  static std::optional<std::string> notesCaption(const FindingDetailContent& content);
  // Hidden only for an open finding with no notes and no earlier line whose
  // status and notes are read.
  static bool showsStatusArea(const FindingDetailContent& content);
  // Why the status buttons cannot be used now: a status being saved, or one
  // not read yet; none when they can.
  static std::optional<QString> statusActionsBlocked(const FindingDetailContent& content, bool isSaving);

  bool showsPrompt() const { return showsPrompt_; }
  bool copied() const { return copied_; }
  bool showsDetails() const { return showsDetails_; }
  void setShowsPrompt(bool shows);
  void setShowsDetails(bool shows);

  IconCircle* icon() const { return icon_; }
  TextLabel* titleLabel() const { return title_; }
  const std::vector<Chip*>& chips() const { return chips_; }
  FindingPeriodChart* periodChart() const { return chart_; }
  // Null when the status area is hidden.
  QWidget* statusArea() const { return statusArea_; }
  // The status line and the earlier-episode line; null when not shown.
  TextLabel* statusLineLabel() const { return statusLine_; }
  TextLabel* earlierLineLabel() const { return earlierLine_; }
  // Said in place of the notes while they are read; null when not shown.
  TextLabel* notesLineLabel() const { return notesLine_; }
  const std::vector<QLabel*>& noteTexts() const { return noteTexts_; }
  const std::vector<TextLabel*>& noteHeaders() const { return noteHeaders_; }
  TextLabel* notesCaptionLabel() const { return notesCaption_; }
  // Why the last status change was not saved, under the buttons; null without one.
  TextLabel* saveFailureLabel() const { return saveFailure_; }
  const std::vector<PillButton*>& statusButtons() const { return statusButtons_; }
  PillButton* copyButton() const { return copyButton_; }
  // Null when no agent is offered.
  OpenInAgentButton* agentButton() const { return agentButton_; }
  TextLink* previewLink() const { return previewLink_; }
  QWidget* promptRow() const { return promptRow_; }
  PromptPreview* promptPreview() const { return preview_; }
  QAbstractButton* detailsToggle() const { return detailsToggle_; }
  // Null while the details are collapsed.
  FindingFacts* facts() const { return facts_; }

 private:
  void build();
  QWidget* makeHeader();
  QWidget* makeStatusArea();
  std::vector<QWidget*> makeButtons();
  void copy();
  void updatePreview();

  FindingDetailContent content_;
  bool isSaving_;
  FindingsActions actions_;
  ResetTimer timer_;
  bool showsPrompt_ = false;
  bool copied_ = false;
  bool showsDetails_ = false;

  QWidget* body_ = nullptr;
  PromptPreview* preview_ = nullptr;
  IconCircle* icon_ = nullptr;
  TextLabel* title_ = nullptr;
  std::vector<Chip*> chips_;
  FindingPeriodChart* chart_ = nullptr;
  QWidget* statusArea_ = nullptr;
  TextLabel* statusLine_ = nullptr;
  TextLabel* earlierLine_ = nullptr;
  TextLabel* notesLine_ = nullptr;
  std::vector<QLabel*> noteTexts_;
  std::vector<TextLabel*> noteHeaders_;
  TextLabel* notesCaption_ = nullptr;
  TextLabel* saveFailure_ = nullptr;
  std::optional<std::string> saveFailureText_;
  std::vector<PillButton*> statusButtons_;
  PillButton* copyButton_ = nullptr;
  OpenInAgentButton* agentButton_ = nullptr;
  TextLink* previewLink_ = nullptr;
  QWidget* promptRow_ = nullptr;
  QAbstractButton* detailsToggle_ = nullptr;
  FindingFacts* facts_ = nullptr;
};
