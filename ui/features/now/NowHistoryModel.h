#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/text/ClosedDateRange.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/environment/LoadGeneration.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/features/now/NowHistoryContract.h"
#include "ui/foundations/live/NowMoment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/now/NowStoredSeries.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/StoreReads.h"
#include "ui/foundations/services/UserDefaults.h"

// The model behind the Now charts of the popover and the Now window: the
// range each one shows (remembered across launches), the window's metric,
// the recorded series of each range, read again only when the database has
// a newer sample, and what the user picked in the window's chart. Main thread
// only; every property signals only when it really changes, except that a
// load's write of a range's series always signals.
class NowHistoryModel final : public QObject, public NowHistoryContract {
  Q_OBJECT

 public:
  static constexpr const char* popoverRangeKey = "nowPopoverRange";
  static constexpr const char* windowRangeKey = "nowWindowRange";

  // The timeline read of one load, in unix seconds.
  struct ReadWindow {
    // A whole multiple of the bucket.
    int64_t since = 0;
    // At least one second after now, and after since.
    int64_t until = 0;
    int64_t bucketSeconds = 0;

    friend bool operator==(const ReadWindow&, const ReadWindow&) = default;
  };

  // Restores the two ranges from `defaults`, which must outlive the model.
  NowHistoryModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, UserDefaults& defaults,
                  QObject* parent = nullptr);

  NowRange popoverRange() const override { return popoverRange_.get(); }
  // A new range is remembered under "nowPopoverRange".
  void setPopoverRange(NowRange range) override;
  NowRange windowRange() const override { return windowRange_.get(); }
  // A new range is remembered under "nowWindowRange" and drops a selection
  // it no longer reaches.
  void setWindowRange(NowRange range) override;
  NowChartMetric windowMetric() const override { return windowMetric_.get(); }
  // Never remembered.
  void setWindowMetric(NowChartMetric metric) override;
  bool windowMetricChosen() const override { return windowMetricChosen_; }

  // The moment picked in the window's chart.
  std::optional<Date> selection() const override { return selection_.get(); }
  // The stretch dragged in the window's chart.
  const std::optional<ClosedDateRange>& rangeSelection() const override { return rangeSelection_.get(); }
  bool hasRangeSelection() const override { return rangeSelection_.get().has_value(); }
  // What was using power at the selection.
  const std::optional<NowMoment>& moment() const override { return moment_.get(); }
  // The recorded series of each range read so far.
  const std::map<NowRange, NowStoredSeries>& stored() const { return stored_.get(); }
  // The key of the series held for a range: its newest sample's unix second.
  std::optional<std::string> loadedKey(NowRange range) const;

  // The recorded points of a range, empty without a series.
  std::vector<TimelinePoint> storedPoints(NowRange range) const override;

  // Reads the range's series when the database has a sample newer than the
  // one it was read for; a database without samples drops it. `done` runs
  // on the main thread when the load is over, unless the model went away.
  void load(const std::optional<DatabaseStatus>& status, NowRange range, std::function<void()> done = nullptr) override;
  using NowHistoryContract::loading;

  // Drops a selection whose moment (or stretch start) lies further back than
  // the window's range reaches; one exactly a range old stays.
  void clearSelectionIfOutsideRange() override;

  // Selects the moment at `date` and ends a selected stretch; none clears
  // the selection and its moment. A date among `livePoints` (oldest first)
  // gets its live moment at once; a recorded one keeps the moment shown
  // until the report of its stored point is read.
  void select(std::optional<Date> date, std::vector<LiveHistoryPoint> livePoints) override;
  // Selects a stretch and ends a selected moment; none clears both. The
  // stretch's moment comes from the report of its whole seconds.
  void selectRange(std::optional<ClosedDateRange> stretch) override;

  void observe(QObject* context, std::function<void()> popoverChanged,
               std::function<void()> windowChanged) override;

  // The report rows a selection reads.
  static constexpr int64_t momentReportLimit = 200;

  // The timeline read for a range at `now`: from now minus the range's
  // duration floored to its stored bucket, to now rounded up plus a second.
  static ReadWindow readWindow(NowRange range, Date now);

 signals:
  void popoverRangeChanged();
  void windowRangeChanged();
  void windowMetricChanged();
  void selectionChanged();
  void rangeSelectionChanged();
  void momentChanged();
  void storedChanged();

 private:
  // Reads one range; `finished` gets whether this read's series was stored.
  AsyncTask loadRange(NowRange range, std::function<void(bool stored)> finished);
  // Ends every selection: a new selection generation, no moment and no
  // selected moment or stretch.
  void clearSelection();
  // Reads the report of (since, until] and, while `token` is still the
  // newest selection, shows the moment `made` builds of it (or of the error
  // text when the read failed).
  AsyncTask readMoment(int64_t since, int64_t until, int64_t token,
                       std::function<NowMoment(const ReadResult<UsageReport>&)> made);

  ObservedValue<NowRange> popoverRange_;
  ObservedValue<NowChartMetric> windowMetric_;
  bool windowMetricChosen_ = false;
  ObservedValue<NowRange> windowRange_;
  ObservedValue<std::optional<Date>> selection_;
  ObservedValue<std::optional<ClosedDateRange>> rangeSelection_;
  ObservedValue<std::optional<NowMoment>> moment_;
  ObservedValue<std::map<NowRange, NowStoredSeries>> stored_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  UserDefaults& defaults_;
  std::map<NowRange, std::string> loadedKeys_;
  std::map<NowRange, LoadGeneration> generations_;
  LoadGeneration selectionGeneration_;
};
