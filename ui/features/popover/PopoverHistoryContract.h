#pragma once

#include <functional>
#include <optional>

#include "desktop/AsyncTask.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/popover/PopoverHistoryData.h"
#include "ui/features/popover/PopoverTab.h"

class QObject;

// What the app model asks of the popover's Battery and Today model
// (PopoverHistoryModel). Main thread only.
class PopoverHistoryContract {
 public:
  PopoverHistoryContract() = default;
  PopoverHistoryContract(const PopoverHistoryContract&) = delete;
  PopoverHistoryContract& operator=(const PopoverHistoryContract&) = delete;
  virtual ~PopoverHistoryContract() = default;

  // Loads the data of the popover's current tab when the status has samples
  // and the tab's load key changed. `done` runs on the main thread when the
  // load is over, unless the model went away meanwhile. Never fails.
  virtual void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) = 0;

  // The popover's selected tab, which the tab control sets.
  virtual PopoverTab tab() const = 0;
  virtual void setTab(PopoverTab tab) = 0;

  // The last data of the Battery or the Today tab; none for the Now tab.
  virtual const std::optional<PopoverHistoryData>& data(PopoverTab tab) const = 0;

  // Calls `changed` after each change of either tab's data, on the main
  // thread while `context` lives.
  virtual void observe(QObject* context, std::function<void()> changed) = 0;

  // `co_await model.loading(status)`: the same in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { load(status, std::move(done)); });
  }
};
