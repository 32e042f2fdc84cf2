#include "app/shell/StandardScreens.h"

#include "app/shell/ConsumersHost.h"
#include "app/shell/FindingsHost.h"
#include "app/shell/TimelineHost.h"
#include "app/shell/NowHost.h"
#include "app/shell/WeekHost.h"

namespace SectionHosts {

void registerStandardScreens() {
  // Each section host registers its screen here, one line per host, as the
  // screens arrive; a section left out shows its placeholder.
  registerNowHost();
  registerTimelineHost();
  registerConsumersHost();
  registerFindingsHost();
  registerWeekHost();
}

}  // namespace SectionHosts
