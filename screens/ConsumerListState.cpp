/*
 * Implements the list's click and key rules as pure functions that copy the state, change the copy
 * and return it. moved and activatedSelection find rows by id through rowWithID, which takes the
 * first match.
 */
#include "screens/ConsumerListState.h"

#include <algorithm>

#include "screens/MovedSelection.h"

namespace {

const ConsumerRow* rowWithID(const std::vector<ConsumerRow>& rows, const std::string& id) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&id](const ConsumerRow& row) { return row.id == id; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace

ConsumerListState ConsumerListState::activated(const ConsumerRow& row) const {
  ConsumerListState next = *this;
  next.selection = row.id;
  // erase returns 0 when the id was not open, so one test both closes an open row and opens a
  // closed one; for a row that cannot open, the short-circuit leaves expanded untouched.
  if (row.isExpandable() && !next.expanded.erase(row.id)) {
    next.expanded.insert(row.id);
  }
  return next;
}

std::optional<ConsumerListState> ConsumerListState::moved(int step, const std::vector<ConsumerRow>& rows) const {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const ConsumerRow& row : rows) {
    ids.push_back(row.id);
  }
  const std::optional<std::string> target = movedSelection<std::string>(selection, step, ids);
  if (!target) {
    return std::nullopt;
  }
  // At an end, the unchanged state comes back rather than none, so the key still counts as handled
  // and does not pass to the parent.
  if (target == selection) {
    return *this;
  }
  ConsumerListState next = *this;
  if (selection) {
    next.expanded.erase(*selection);
  }
  // The first row with that id, as the arrow rule counts it.
  if (rowWithID(rows, *target)->isExpandable()) {
    next.expanded.insert(*target);
  }
  next.selection = target;
  return next;
}

std::optional<ConsumerListState> ConsumerListState::activatedSelection(const std::vector<ConsumerRow>& rows) const {
  if (!selection) {
    return std::nullopt;
  }
  const ConsumerRow* row = rowWithID(rows, *selection);
  if (row == nullptr) {
    return std::nullopt;
  }
  return activated(*row);
}
