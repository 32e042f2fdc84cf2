// Every section's load ends with what happened when a read fails: the
// reading state ends and the section's notice says why, for a refusal of
// another user's file as for an ordinary error.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/ScriptedStore.h"
#include "ui/features/consumers/ReportModel.h"
#include "ui/features/findings/FindingsModel.h"
#include "ui/features/popover/PopoverHistoryModel.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/features/week/WeekModel.h"
#include "ui/foundations/services/StoreMessages.h"

namespace section_read_failures_test {

// The one fixed second the sections' clock returns and the status is built around.
constexpr int64_t kNow = 1'700'000'000;

// What a section shows once its load ended: whether it still reads, and
// the sentence of its notice, if any.
struct Shown {
  // True when the section still counts as loading after its load called back.
  bool reading = false;
  // The text of the section's notice, without its title or symbol; empty when it shows none.
  std::optional<std::string> said;
};

// Runs one section's load on `store` with a status of samples; `ended`
// tells whether the load called back.
using SectionLoad = std::function<Shown(std::shared_ptr<StoreReads> store, bool& ended)>;

// The clock always answers kNow, in UTC, so a section's periods never depend on the real time.
AppEnvironment environment() {
  return AppEnvironment([] { return dateFromUnixSeconds(kNow); }, TimeZone::utc());
}

// Keeps only the notice's message, the part that must equal StoreMessages::message of the error.
std::optional<std::string> sentence(const std::optional<StateMessage>& message) {
  return message ? std::optional(message->message) : std::nullopt;
}

// Passed both to each load and to each notice, so the notice is judged against the same status the
// load used.
const std::optional<DatabaseStatus> kStatus = statusWithNewest(kNow - 20);

TEST(SectionReadFailuresTest, AFailedReadEndsEachSectionsReadingStateWithItsError) {
  struct Section {
    const char* name;
    SectionLoad load;
  };
  const std::vector<Section> sections{
      {"Consumers",
       [](std::shared_ptr<StoreReads> store, bool& ended) {
         ReportModel model(std::move(store), environment());
         model.refresh(kStatus, [&ended] { ended = true; });
         return Shown{model.isLoading(), sentence(model.message(kStatus, false))};
       }},
      {"Timeline",
       [](std::shared_ptr<StoreReads> store, bool& ended) {
         DayTimelineModel model(std::move(store), environment());
         model.load(kStatus, [&ended] { ended = true; });
         return Shown{model.isLoading(), sentence(model.notice(kStatus, false))};
       }},
      {"Findings",
       [](std::shared_ptr<StoreReads> store, bool& ended) {
         FindingsModel model(std::move(store), environment(), AgentDatabases{}, nullptr);
         model.refresh(kStatus, [&ended] { ended = true; });
         return Shown{model.isLoading(), sentence(model.message(kStatus, false))};
       }},
      {"Week",
       [](std::shared_ptr<StoreReads> store, bool& ended) {
         WeekModel model(std::move(store), environment());
         model.load(kStatus, [&ended] { ended = true; });
         // The week model has no loading flag: it counts as still reading while it holds neither
         // data nor an error.
         return Shown{!model.data() && !model.error(), sentence(model.notice(kStatus, false))};
       }},
      {"the popover's history",
       [](std::shared_ptr<StoreReads> store, bool& ended) {
         PopoverHistoryModel model(std::move(store), environment());
         // The tab is set before the load, so the load reads the tab whose data is checked
         // afterwards.
         model.setTab(PopoverTab::today);
         model.load(kStatus, [&ended] { ended = true; });
         // Here the sentence is the model's error itself, not the text of a notice.
         return Shown{!model.data(PopoverTab::today) && !model.error(), model.error()};
       }},
  };
  struct Failure {
    const char* name;
    std::exception_ptr error;
  };
  // One file-system refusal with EPERM and one SQLite error, so both kinds of failure must read
  // the same way in every section.
  const std::vector<Failure> failures{
      {"a refusal", std::make_exception_ptr(StoreError::fileSystem(
                        "/data/quillmere.sqlite", EPERM,
                        "belongs to another user (uid 65533), and others may put files in /data; Quillmere reads a "
                        "database from such a place only when it is the user's own"))},
      {"an ordinary error", std::make_exception_ptr(StoreError::sqlite(11, "database disk image is malformed"))},
  };
  for (const Failure& failure : failures) {
    for (const Section& section : sections) {
      SCOPED_TRACE(testing::Message() << section.name << ", " << failure.name);
      // A new store for each pair, so its asked list starts empty and no earlier answer carries
      // over.
      auto store = std::make_shared<ScriptedStore>();
      const std::exception_ptr error = failure.error;
      // Every kind of read a section might ask fails with the same error, whichever one the
      // section uses.
      store->timelines = [error](int64_t, int64_t, int64_t) { return ReadResult<Timeline>::failure(error); };
      store->reports = [error](int64_t, int64_t) { return ReadResult<UsageReport>::failure(error); };
      store->findingsRuns = [error](int64_t, int64_t) { return ReadResult<FindingsReport>::failure(error); };
      store->batteryStatuses = [error](int64_t) { return ReadResult<BatteryStatus>::failure(error); };
      bool ended = false;
      const Shown shown = section.load(store, ended);
      // Fails a section whose load never calls back after the failure.
      EXPECT_TRUE(ended);
      EXPECT_FALSE(shown.reading);
      EXPECT_EQ(shown.said, StoreMessages::message(error));
      // Proves the section asked the store, so the error it shows came from a read and not from a
      // check made before reading.
      EXPECT_FALSE(store->asked.empty());
    }
  }
}

}  // namespace section_read_failures_test
