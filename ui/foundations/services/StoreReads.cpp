/*
 * Builds the combined reads of StoreReads from its single readReport and readFindings calls. For
 * each combined read, a shared helper object is held by the callbacks of the reads it asks. The
 * helper counts down the answers still due and calls the reply once, when the last answer arrives.
 * A report period that lies within an earlier asked one is asked only after that one answers.
 * Findings counts are all asked at once, and the week figures run both combined reads side by side
 * and join their answers.
 */
#include "ui/foundations/services/StoreReads.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

namespace {

// The reports asked one by one, and their answers handed on together once
// all came. Each asked read's reply holds it: when one goes unanswered, so
// does the whole.
class ReportAsks : public std::enable_shared_from_this<ReportAsks> {
 public:
  ReportAsks(StoreReads& store, std::vector<StoreReads::Window> periods, int64_t limit,
             StoreReads::Reply<std::vector<UsageReport>> reply)
      : store_(store),
        periods_(std::move(periods)),
        limit_(limit),
        reply_(std::move(reply)),
        results_(periods_.size()),
        asksAfter_(periods_.size()),
        waiting_(periods_.size()) {}

  // Asks for each period now, or, within an earlier one, once that answered.
  void start() {
    // Marks the periods that some earlier period's answer will ask for.
    std::vector<bool> waits(periods_.size(), false);
    for (size_t index = 0; index < periods_.size(); ++index) {
      for (size_t earlier = 0; earlier < index; ++earlier) {
        // Only a period asked directly can start others, and the first earlier period that
        // contains it wins. With windows [0,10], [2,5], [3,4], the second waits on the first; the
        // third also waits on the first, because the second is itself waiting.
        if (!waits[earlier] && periods_[earlier].since <= periods_[index].since &&
            periods_[index].until <= periods_[earlier].until) {
          asksAfter_[earlier].push_back(index);
          waits[index] = true;
          break;
        }
      }
    }
    // Asked only after the whole plan is built, so an answer that comes back at once still finds
    // its later periods listed.
    for (size_t index = 0; index < periods_.size(); ++index) {
      if (!waits[index]) {
        ask(index);
      }
    }
  }

 private:
  void ask(size_t index) {
    store_.readReport(periods_[index].since, periods_[index].until, limit_,
                      [self = shared_from_this(), index](ReadResult<UsageReport> result) {
                        self->take(index, std::move(result));
                        // Periods within this one are asked after its answer is stored, whether
                        // that answer succeeded or failed.
                        for (const size_t later : self->asksAfter_[index]) {
                          self->ask(later);
                        }
                      });
  }

  void take(size_t index, ReadResult<UsageReport> result) {
    results_[index].emplace(std::move(result));
    // waiting_ starts at the period count and each answer lowers it once, so the reply goes out
    // only after the last answer.
    if (--waiting_ > 0) {
      return;
    }
    std::vector<UsageReport> reports;
    reports.reserve(results_.size());
    for (std::optional<ReadResult<UsageReport>>& answer : results_) {
      // Answers are checked in period order, so the first failed period's error is reported, even
      // if a later one also failed.
      if (!answer->hasValue()) {
        reply_(ReadResult<std::vector<UsageReport>>::failure(answer->error()));
        return;
      }
      // Reports are handed on in the order of the periods asked, not the order they answered.
      reports.push_back(std::move(*answer).value());
    }
    reply_(ReadResult<std::vector<UsageReport>>(std::move(reports)));
  }

  StoreReads& store_;
  const std::vector<StoreReads::Window> periods_;
  const int64_t limit_;
  const StoreReads::Reply<std::vector<UsageReport>> reply_;
  std::vector<std::optional<ReadResult<UsageReport>>> results_;
  // The periods each one's answer asks for.
  std::vector<std::vector<size_t>> asksAfter_;
  size_t waiting_;
};

// The findings read of each period asked at once, and their counts handed
// on together once all came; the first period's error that failed wins.
struct CountAsks {
  explicit CountAsks(size_t periods, StoreReads::Reply<std::vector<int64_t>> reply)
      : reply(std::move(reply)), counts(periods, 0), errors(periods), waiting(periods) {}

  void take(size_t index, const ReadResult<FindingsReport>& result) {
    if (result.hasValue()) {
      // Only the number of findings is kept; the report itself is dropped.
      counts[index] = static_cast<int64_t>(result.value().findings.size());
    } else {
      errors[index] = result.error();
    }
    if (--waiting > 0) {
      return;
    }
    // Errors are scanned in period order, so the earliest failing period's error wins, whatever
    // order the answers came in.
    for (const std::exception_ptr& error : errors) {
      if (error) {
        reply(ReadResult<std::vector<int64_t>>::failure(error));
        return;
      }
    }
    reply(ReadResult<std::vector<int64_t>>(std::move(counts)));
  }

  const StoreReads::Reply<std::vector<int64_t>> reply;
  std::vector<int64_t> counts;
  std::vector<std::exception_ptr> errors;
  size_t waiting;
};

// The Week's two reads asked at once, their answers handed on together
// once both came.
struct WeekAsks {
  explicit WeekAsks(StoreReads::Reply<StoreReads::WeekFigures> reply) : reply(std::move(reply)) {}

  void answerOnceBoth() {
    // The first answer to arrive is only stored; the second one sends the reply.
    if (!counts || !reports) {
      return;
    }
    // When both reads failed, the reports error is the one reported.
    if (!reports->hasValue()) {
      reply(ReadResult<StoreReads::WeekFigures>::failure(reports->error()));
    } else if (!counts->hasValue()) {
      reply(ReadResult<StoreReads::WeekFigures>::failure(counts->error()));
    } else {
      reply(ReadResult<StoreReads::WeekFigures>(
          StoreReads::WeekFigures{std::move(*counts).value(), std::move(*reports).value()}));
    }
  }

  const StoreReads::Reply<StoreReads::WeekFigures> reply;
  std::optional<ReadResult<std::vector<int64_t>>> counts;
  std::optional<ReadResult<std::vector<UsageReport>>> reports;
};

}  // namespace

void StoreReads::readWeekFigures(std::vector<Window> counted, std::vector<Window> reported, int64_t limit,
                                 TimeZone timeZone, Reply<WeekFigures> reply) {
  const auto asks = std::make_shared<WeekAsks>(std::move(reply));
  readFindingsCounts(std::move(counted), std::move(timeZone), [asks](ReadResult<std::vector<int64_t>> result) {
    asks->counts.emplace(std::move(result));
    asks->answerOnceBoth();
  });
  readReports(std::move(reported), limit, [asks](ReadResult<std::vector<UsageReport>> result) {
    asks->reports.emplace(std::move(result));
    asks->answerOnceBoth();
  });
}

void StoreReads::readFindingsCounts(std::vector<Window> periods, TimeZone timeZone,
                                    Reply<std::vector<int64_t>> reply) {
  // An empty list answers at once with an empty vector, since no callback would ever lower the
  // count.
  if (periods.empty()) {
    reply(ReadResult<std::vector<int64_t>>(std::vector<int64_t>{}));
    return;
  }
  const auto asks = std::make_shared<CountAsks>(periods.size(), std::move(reply));
  for (size_t index = 0; index < periods.size(); ++index) {
    readFindings(periods[index].since, periods[index].until, timeZone,
                 [asks, index](ReadResult<FindingsReport> result) { asks->take(index, result); });
  }
}

void StoreReads::readReports(std::vector<Window> periods, int64_t limit, Reply<std::vector<UsageReport>> reply) {
  // The same early answer as for counts: with no periods, no read's callback would ever reply.
  if (periods.empty()) {
    reply(ReadResult<std::vector<UsageReport>>(std::vector<UsageReport>{}));
    return;
  }
  // The shared_ptr made here lasts only through start; after that, the pending callbacks keep the
  // helper alive.
  std::make_shared<ReportAsks>(*this, std::move(periods), limit, std::move(reply))->start();
}

std::shared_ptr<StoreReads> StoreReads::whileWanted(const std::shared_ptr<StoreReads>& store,
                                                    CancellationToken token) {
  std::shared_ptr<StoreReads> narrowed = store->wantedOnlyWhile(std::move(token));
  // When wantedOnlyWhile gives null, the caller gets the original store instead.
  return narrowed ? narrowed : store;
}
