#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/foundations/content/ConsumerRow.h"

// The Consumers list's own view state: the rows shown open and the row the
// keyboard acts on. It outlives the content: ids that are no longer listed
// have no effect, and a selection no longer listed counts as none for the
// arrow keys. The rules return the next state, or none when the key is not
// the list's to handle (it then passes on to the parent).
struct ConsumerListState {
  std::set<std::string> expanded;
  std::optional<std::string> selection;

  bool isExpanded(const std::string& id) const { return expanded.count(id) != 0; }

  // A click on the row, or Return or Space on the selected row: selects it
  // and opens or closes it when it can open.
  ConsumerListState activated(const ConsumerRow& row) const;

  // The Down (+1) and Up (−1) arrows: the neighbour of the selection, held at
  // the ends (first or last without a listed selection). Moving closes the
  // row left behind and opens the row reached when it can open; at an end
  // the state stays as it is. None for an empty list.
  std::optional<ConsumerListState> moved(int step, const std::vector<ConsumerRow>& rows) const;

  // Return or Space: activates the selected row; none without a selection or
  // when no row has its id.
  std::optional<ConsumerListState> activatedSelection(const std::vector<ConsumerRow>& rows) const;

  friend bool operator==(const ConsumerListState&, const ConsumerListState&) = default;
};
