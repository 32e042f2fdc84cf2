#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "design/Binding.h"
#include "screens/FindingsActions.h"
#include "screens/ScreenScroll.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

class Card;
class FindingDetailCard;
class FindingsListCard;
class NoticeCard;
class QBoxLayout;
class QSpacerItem;
class TextLabel;

// The Findings section: the list card and the selected finding's detail card
// side by side from a content width of 720, else one above the other; a
// message replaces both. The filter and the selection belong to the host,
// which hands in new fields whenever anything changed; the screen writes the
// selection to keep it on a listed finding, and on clicks and arrow keys.
// The detail shows where the person is looking: side by side, another
// finding's detail starts at the top of the visible part of a scrolled list
// (as does the detail of a list that changed while it was out of sight);
// stacked, picking a finding with a click scrolls its detail into view. A
// selection that moves by keys, by a link or in any other way but a click
// scrolls its row into view (side by side, before its detail is placed). A link to a
// finding that is not here is answered in the detail area, where that
// finding would have shown: while the notice stands and nothing is selected,
// no finding is picked in its place, and a new notice is brought into view.
class FindingsScreen : public ScreenScroll {
  Q_OBJECT

 public:
  struct Fields {
    FindingsListContent list;
    // Absent when nothing is selected or the selection has no finding here.
    std::optional<FindingDetailContent> detail;
    Binding<FindingsFilter> filter;
    Binding<std::optional<std::string>> selection;
    // Replaces the whole screen.
    std::optional<StateMessage> message;
    std::vector<std::string> footnotes;
    // A status change is being written.
    bool isSaving = false;
    FindingsActions actions;
    // Why the last status change could not be saved: shown in the detail
    // card, under the buttons that asked for it.
    std::optional<std::string> saveFailure{};
    // A linked finding that is not here ("Finding … is not among the
    // findings in the last 7 days."), shown while no detail is.
    std::optional<std::string> missingNotice{};
    // A linked finding that is being read ("Reading the finding…"), shown
    // while no detail or missing notice is, in place of "Select a finding".
    std::optional<std::string> readingLine{};
  };

  static constexpr int sideBySideThreshold = 720;
  static constexpr int initialWidth = 952;
  static constexpr int listWidth = 304;
  static constexpr int spacing = 16;
  // The room kept above or below a row scrolled into view.
  static constexpr int revealMargin = 8;

  explicit FindingsScreen(Fields fields, QWidget* parent = nullptr);

  // The host's new fields. What stays in place keeps its state: the measured
  // width, the list's focus and the detail card's flags.
  void update(Fields fields);

  // The keyboard selection's rule: keeps a listed selection, else selects the
  // first listed finding, or nothing for an empty list.
  static std::optional<std::string> keptSelection(const std::optional<std::string>& selection,
                                                  const std::vector<std::string>& itemIDs);

  // The content width last measured; 952 until the first measurement.
  int measuredWidth() const { return width_; }
  bool isSideBySide() const { return width_ >= sideBySideThreshold; }

  // Null while a message shows.
  FindingsListCard* listCard() const { return listCard_; }
  // Null while no detail (or a message) shows.
  FindingDetailCard* detailCard() const { return detailCard_; }
  // "Select a finding", the missing notice or the reading line, while no
  // detail shows; null otherwise.
  Card* placeholderCard() const { return placeholder_; }
  // How far below the list's top the detail area starts; 0 when stacked.
  int detailOffset() const;
  // Null without a message.
  NoticeCard* noticeCard() const { return notice_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measured(int width);
  void build();
  void arrange();
  // Asks for the kept selection when it is not the current one.
  void chooseSelection();
  // The same, and draws the list's selection.
  void keepSelection();
  // The selection binding the list card writes when the person picks a row.
  Binding<std::optional<std::string>> pickBinding();
  QWidget* detailArea() const;
  // Side by side: moves the detail area to the top of the visible part,
  // always or only when none of it is in sight.
  void placeDetail(bool always);
  void setDetailOffset(int offset);
  // Stacked: scrolls until the detail area's first part is in sight.
  void scrollToDetail();
  // Scrolls the selected row into view, once laid out.
  void revealSelection();
  // The list card's pick: by a key, the row comes into view; by a click,
  // stacked, the detail does.
  void picked(bool byKey);
  std::optional<std::string> currentSelection() const;
  // Brings the detail area where the person looks: placed at the top of the
  // visible part side by side, scrolled to once laid out when stacked.
  void showDetailArea();

  Fields fields_;
  int width_ = initialWidth;
  bool shown_ = false;
  std::vector<std::string> keptIDs_;
  // The selection last brought into view, or picked by a click where it was.
  std::optional<std::string> revealedSelection_;

  QWidget* group_;
  QBoxLayout* layout_;
  // The detail area: a spacer of the detail's offset, then the detail card
  // or the placeholder.
  QBoxLayout* detailColumn_;
  QSpacerItem* detailOffset_;
  FindingsListCard* listCard_ = nullptr;
  FindingDetailCard* detailCard_ = nullptr;
  Card* placeholder_ = nullptr;
  // The missing notice and the reading line the placeholder was built for.
  std::optional<std::string> placeholderNotice_;
  std::optional<std::string> placeholderReading_;
  NoticeCard* notice_ = nullptr;
};
