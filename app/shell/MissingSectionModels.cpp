/*
 * Gives a factory that lacks a day-timeline or week maker one that builds empty models, whose load
 * reads nothing and reports done at once.
 */
#include "app/shell/MissingSectionModels.h"

#include <memory>

#include "ui/AppModelFactory.h"

namespace {

class NoDayTimeline final : public DayTimelineContract {
 public:
  void attachDefaults(UserDefaults&) override {}
  // Calls done straight away when one is given, so a caller waiting for the load goes on; a null
  // done is skipped.
  void load(const std::optional<DatabaseStatus>&, std::function<void()> done) override {
    if (done) {
      done();
    }
  }
};

class NoWeek final : public WeekContract {
 public:
  void load(const std::optional<DatabaseStatus>&, std::function<void()> done) override {
    if (done) {
      done();
    }
  }
};

}  // namespace

void fillMissingSectionModels(AppModelFactory& factory) {
  if (!factory.dayTimeline) {
    factory.dayTimeline = [](const SectionModelContext&) -> std::unique_ptr<DayTimelineContract> {
      return std::make_unique<NoDayTimeline>();
    };
  }
  if (!factory.week) {
    factory.week = [](const SectionModelContext&) -> std::unique_ptr<WeekContract> {
      return std::make_unique<NoWeek>();
    };
  }
}
