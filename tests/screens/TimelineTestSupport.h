#pragma once

#include "screens/fixtures/Fixtures.h"
#include "ui/features/timeline/TimelineMomentContent.h"

namespace TimelineTest {

// A moment with two app rows and a footnote.
inline TimelineMomentContent sampleMoment() {
  return {"At 10:31",
          "19.2 W · 92%",
          {Fixtures::bar("Xcode", "com.apple.dt.Xcode", "app", 6.2, 6.2),
           Fixtures::bar("claude", std::nullopt, "apple.terminal", 3.1, 6.2)},
          std::nullopt,
          "Estimated from each app's CPU energy.",
          "At 10:31, 19.2 watts"};
}

}  // namespace TimelineTest
