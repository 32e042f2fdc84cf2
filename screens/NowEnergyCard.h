#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "design/Card.h"
#include "ui/foundations/content/UsingEnergyContent.h"

class GroupRow;
class PillButton;
class TextLabel;

// The Now section's list of the apps that use energy, live or at a picked
// moment: a header (with "Back to live" while a moment shows), an optional
// placeholder, one expandable row per app, and a footnote.
//
// It keeps its own state for as long as it lives: the rows opened to show
// their processes, the keyboard selection, and whether the top row was
// opened by itself. The first row that has processes opens once; after that
// only the user opens and closes rows. While the card has focus the arrow
// keys move the selection (opening the row reached and closing the one left)
// and Return or Space open or close the selected row. A click on a row
// selects it, gives the card focus and opens or closes it. While a row is
// pressed the rows stay as they are (new content and focus changes wait for
// the release), so the click opens the row that was under the pointer when
// it was pressed, though the live list would reorder meanwhile.
class NowEnergyCard : public Card {
  Q_OBJECT

 public:
  NowEnergyCard(UsingEnergyContent content, std::function<void()> backToLive, QWidget* parent = nullptr);

  // New content and callback; the local state stays. A new first row opens
  // when the top row has not opened yet and it has processes.
  void setContent(UsingEnergyContent content, std::function<void()> backToLive);

  // The value a row shows: its text, and the list's suffix when the row has
  // a watts figure (0 included).
  static QString valueText(const GroupRowContent& row, const std::string& suffix);

  const UsingEnergyContent& content() const { return content_; }
  const std::set<std::string>& expanded() const { return expanded_; }
  const std::optional<std::string>& selection() const { return selection_; }
  bool didExpandTop() const { return didExpandTop_; }
  bool isFocused() const { return hasFocus(); }

  // In list order.
  const std::vector<GroupRow*>& rows() const { return rows_; }
  // Null while no moment shows.
  PillButton* backToLiveButton() const { return backToLive_; }
  // Null without a placeholder, or with an empty footnote.
  TextLabel* placeholderLabel() const { return placeholder_; }
  TextLabel* footnoteLabel() const { return footnote_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void build();
  // Whether a row is pressed with the left button now: the rows are kept.
  bool holdsRows() const;
  void buildIfWaiting();
  void refreshRows();
  void refreshLater();
  GroupRow* makeRow(const GroupRowContent& row);
  void expandTopOnce();
  void activate(const std::string& id);
  bool move(int step);
  bool activateSelected();
  static bool hasProcessLines(const GroupRowContent& row) { return !row.subRows.empty(); }
  const GroupRowContent* rowWithID(const std::string& id) const;

  UsingEnergyContent content_;
  std::function<void()> onBackToLive_;
  std::set<std::string> expanded_;
  std::optional<std::string> selection_;
  bool didExpandTop_ = false;
  // The row pressed, until its release; the rows drawn are older than the
  // content while `rebuildWaiting_`.
  std::optional<std::string> pressed_;
  bool rebuildWaiting_ = false;

  QWidget* body_ = nullptr;
  std::vector<GroupRow*> rows_;
  // The ids of `rows_`, in the same order.
  std::vector<std::string> rowIDs_;
  PillButton* backToLive_ = nullptr;
  TextLabel* placeholder_ = nullptr;
  TextLabel* footnote_ = nullptr;
};
