#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/Binding.h"
#include "design/FindingParts.h"
#include "screens/KeyboardListCard.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

class TextLabel;

// The Findings section's list: the filter chips, the empty line, the rows of
// each group under its header, and the footnotes. A click on a row selects it
// and gives the card keyboard focus; while focused, the up and down arrows
// move the selection a row, Page Up and Page Down as many rows as are in
// sight, Home and End to the first and the last row. Each pick is told with
// how it was made, for the screen to bring the row into view. The filter and
// the selection belong to the caller.
class FindingsListCard : public KeyboardListCard {
  Q_OBJECT

 public:
  using Selection = Binding<std::optional<std::string>>;

  FindingsListCard(FindingsListContent list, Binding<FindingsFilter> filter, Selection selection,
                   std::vector<std::string> footnotes, QWidget* parent = nullptr);

  // New content and bindings; what they show is drawn anew, focus stays.
  // The same content keeps its rows: only those whose selection or focus
  // changed are drawn anew.
  void update(FindingsListContent list, Binding<FindingsFilter> filter, Selection selection,
              std::vector<std::string> footnotes);
  // Draws the selection (and the filter) as the bindings hold them now.
  void refresh() override;

  // Ignored findings have no row tone of their own: they look ended.
  static FindingListRow::Tone tone(FindingGroup group);

  // The rows in display order, with the item id of each.
  const std::vector<FindingListRow*>& rows() const { return rows_; }
  std::vector<std::string> rowIDs() const;
  // The row of an item id; null when none is listed.
  FindingListRow* row(const std::string& id) const;
  // How many rows Page Up and Page Down move: as many as the part of the
  // card in sight holds, at least one.
  int pageRows() const;
  FilterChips<FindingsFilter>* filterChips() const { return chips_; }
  const std::vector<TextLabel*>& headers() const { return headers_; }
  const std::vector<TextLabel*>& footnoteLabels() const { return footnoteLabels_; }
  TextLabel* emptyLineLabel() const { return emptyLine_; }

 signals:
  // The person picked a row: by a key, or by a click.
  void picked(bool byKey);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Row {
    FindingListItem item;
    FindingListRow* view = nullptr;
  };

  void build();
  FindingListRow::Fields fieldsOf(const FindingListItem& item) const;
  void select(const std::string& id, bool byKey);

  FindingsListContent list_;
  Binding<FindingsFilter> filter_;
  Selection selection_;
  std::vector<std::string> footnotes_;

  QWidget* body_ = nullptr;
  FilterChips<FindingsFilter>* chips_ = nullptr;
  TextLabel* emptyLine_ = nullptr;
  std::vector<TextLabel*> headers_;
  std::vector<TextLabel*> footnoteLabels_;
  std::vector<Row> items_;
  std::vector<FindingListRow*> rows_;
};
