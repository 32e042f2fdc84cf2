#pragma once

#include <functional>

class QObject;

// Calls `done` once, `milliseconds` from now, unless `owner` is gone by then:
// how a card clears a flag it shows for a moment ("Copied", "Prompt copied").
using ResetTimer = std::function<void(QObject* owner, int milliseconds, std::function<void()> done)>;

namespace ResetTimers {

// A Qt single-shot timer tied to the owner.
ResetTimer singleShot();

}  // namespace ResetTimers
