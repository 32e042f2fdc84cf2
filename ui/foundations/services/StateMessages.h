#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/foundations/program/ReportPeriod.h"
#include "ui/foundations/program/StateMessage.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"

// The standard notices that screens show in place of their content, built
// from the database status. An absent status means none has been read yet.
namespace StateMessages {

// The notice that replaces the content while the database itself is not
// usable (being read, missing, newer, unreadable, without samples); none
// once it holds samples. Where nothing records, it tells the person to start
// recording in Settings › Collector only where `settingsStarts` (the
// collector's state offers a start there); elsewhere it sends them there to
// read why.
std::optional<StateMessage> database(const std::optional<DatabaseStatus>& status, bool settingsStarts);

// The database's notice for the status; else, after a failed read, the
// notice titled `title` ("Cannot read the week") with the read's `error`
// text; else none.
std::optional<StateMessage> databaseOrFailure(const std::optional<DatabaseStatus>& status, bool settingsStarts,
                                              std::string_view title, const std::optional<std::string>& error);

// "Not recording" for a readable database that no collector writes; none
// otherwise. It sends the person to Settings › Collector, which says why and,
// where `settingsStarts` (the collector's state offers a start there), starts
// it again. Screens ask `database` first and show this only when that gives
// none.
std::optional<StateMessage> notRecording(const std::optional<DatabaseStatus>& status, Date now, bool settingsStarts);

// That the period named by `phrase` ("today", "in the last 7 days", …) holds
// no sample, with how old the newest sample is when the status knows it, and
// then, with `suggestsLonger`, the advice to pick a longer period.
StateMessage emptyPeriod(std::string_view phrase, const std::optional<DatabaseStatus>& status, Date now,
                         bool suggestsLonger);

// The same for a report period: a longer one is suggested for today and the
// last 24 hours.
StateMessage emptyPeriod(ReportPeriod period, const std::optional<DatabaseStatus>& status, Date now);

}  // namespace StateMessages
