/*
 * Maps each sleep-blocker kind to its raw text and back through one shared table, and encodes a
 * kind as that text in both the plain and the insertion-ordered JSON types.
 */
#include "core/sampling/SleepBlocker.h"

#include "base/EnumText.h"

namespace {

constexpr EnumText::Table<SleepBlockerKind, 2> texts{{
    {SleepBlockerKind::system, "system"},
    {SleepBlockerKind::display, "display"},
}};

}  // namespace

std::string_view toString(SleepBlockerKind kind) { return EnumText::text(texts, kind, SleepBlockerKind::system); }

std::optional<SleepBlockerKind> parseSleepBlockerKind(std::string_view text) { return EnumText::value(texts, text); }

void to_json(nlohmann::json& json, SleepBlockerKind kind) { json = std::string(toString(kind)); }
void to_json(nlohmann::ordered_json& json, SleepBlockerKind kind) { json = std::string(toString(kind)); }
