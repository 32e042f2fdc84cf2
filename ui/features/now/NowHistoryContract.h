#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/text/ClosedDateRange.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/live/NowMoment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/foundations/content/TimelineContent.h"

class QObject;

// What the app model asks of the model of the Now views' stored series and
// selected moment (NowHistoryModel). Main thread only.
class NowHistoryContract {
 public:
  NowHistoryContract() = default;
  NowHistoryContract(const NowHistoryContract&) = delete;
  NowHistoryContract& operator=(const NowHistoryContract&) = delete;
  virtual ~NowHistoryContract() = default;

  // The ranges of the popover's chart and of the Now window's chart.
  virtual NowRange popoverRange() const = 0;
  // The popover's range control sets its range.
  virtual void setPopoverRange(NowRange range) = 0;
  virtual NowRange windowRange() const = 0;
  // The Now window's range control sets its range.
  virtual void setWindowRange(NowRange range) = 0;
  // The selected moment of the Now chart.
  virtual std::optional<Date> selection() const = 0;
  // Whether a range of the Now chart is selected.
  virtual bool hasRangeSelection() const = 0;
  // The stretch selected in the Now window's chart.
  virtual const std::optional<ClosedDateRange>& rangeSelection() const = 0;
  // What the Now window's chart plots.
  virtual NowChartMetric windowMetric() const = 0;
  // Charts another metric in the Now window.
  virtual void setWindowMetric(NowChartMetric metric) = 0;
  // Whether a metric was picked for the Now window (until then it opens on
  // the metric the live readings suggest).
  virtual bool windowMetricChosen() const { return true; }
  // What was using power at the selection or stretch.
  virtual const std::optional<NowMoment>& moment() const = 0;
  // The recorded points of a range, empty without a series.
  virtual std::vector<TimelinePoint> storedPoints(NowRange range) const = 0;

  // Calls `popoverChanged` after each change of what the popover's chart
  // reads (its range, the stored series), and `windowChanged` after each
  // change of what the Now window reads (its range and metric, the
  // selection, the moment, the stored series), on the main thread while
  // `context` lives.
  virtual void observe(QObject* context, std::function<void()> popoverChanged,
                       std::function<void()> windowChanged) = 0;

  // Loads the stored series of `range` when the status has samples (unless
  // loaded for the same newest sample), else drops that range's series.
  // `done` runs on the main thread when the load is over, unless the model
  // went away meanwhile. Never fails: a failure stays in the model.
  virtual void load(const std::optional<DatabaseStatus>& status, NowRange range, std::function<void()> done) = 0;

  // Selects the moment at `date` and clears a selected range; none clears
  // both and the moment shown. `livePoints`, oldest first, serve the moment
  // when they cover it.
  virtual void select(std::optional<Date> date, std::vector<LiveHistoryPoint> livePoints) = 0;

  // Selects a stretch of the Now chart and clears a selected moment; none
  // clears both and the moment shown.
  virtual void selectRange(std::optional<ClosedDateRange> stretch) = 0;

  // Clears a selection that the window's current range no longer reaches.
  virtual void clearSelectionIfOutsideRange() = 0;

  // `co_await model.loading(status, range)`: the same load in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status, NowRange range) {
    return awaitDone(
        [this, status, range](std::function<void()> done) { load(status, range, std::move(done)); });
  }
};
