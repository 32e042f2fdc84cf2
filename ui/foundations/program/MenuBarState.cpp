/*
 * Gives each MenuBarState its case name from one table, falling back to calm's name for any other
 * value.
 */
#include "ui/foundations/program/MenuBarState.h"

#include "base/EnumText.h"

namespace {

constexpr EnumText::Table<MenuBarState, 3> texts{{
    {MenuBarState::calm, "calm"},
    {MenuBarState::finding, "finding"},
    {MenuBarState::paused, "paused"},
}};

}  // namespace

std::string_view toString(MenuBarState state) {
  return EnumText::text(texts, state, MenuBarState::calm);
}
