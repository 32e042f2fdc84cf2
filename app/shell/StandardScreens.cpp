#include "app/shell/StandardScreens.h"

#include "app/shell/ConsumersHost.h"
#include "app/shell/FindingsHost.h"
#include "app/shell/NowHost.h"
#include "app/shell/TimelineHost.h"
#include "app/shell/WeekHost.h"

namespace SectionHosts {

void registerStandardScreens() {
  // One line per section host; a section left out would show its
  // placeholder.
  registerNowHost();
  registerTimelineHost();
  registerConsumersHost();
  registerFindingsHost();
  registerWeekHost();
}

}  // namespace SectionHosts
