/*
 * Gives each LoginItemState case its name through a four-entry table; the table needs one entry
 * for each case.
 */
#include "desktop/LoginItemState.h"

#include "base/EnumText.h"

namespace LoginItemStates {

namespace {

constexpr EnumText::Table<LoginItemState, 4> texts{{
    {LoginItemState::enabled, "enabled"},
    {LoginItemState::disabled, "disabled"},
    {LoginItemState::needsApproval, "needsApproval"},
    {LoginItemState::unavailable, "unavailable"},
}};

}  // namespace

std::string_view toString(LoginItemState state) {
  return EnumText::text(texts, state, LoginItemState::unavailable);
}

}  // namespace LoginItemStates
