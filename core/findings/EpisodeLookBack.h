#pragma once

#include "core/findings/EpisodeOrigins.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingsData.h"
#include "core/storage/Connection.h"

// The read behind EpisodeOrigins: for each run that the data's first samples
// may continue (an app holding a sleep assertion in the first sample,
// unattended time or memory pressure within the dip tolerance of its start),
// one query walks the minute rows back from the first sample, newest first,
// and stops where the run began; none is made for a run the data do not
// begin with. Where the run reaches back to the oldest minute row, the hourly
// tier is walked on the same way (an hour counts while the condition held in
// some of it), so an episode older than the minute rows keeps the start of
// its first hour as its anchor for as long as the hourly rows keep it. That
// anchor gives the episode another id than its minute-exact one; where the
// user left statuses or notes under that one, IdAdoption gives it back.
namespace EpisodeLookBack {

// Reads inside the caller's read transaction, from a collector database of
// any schema version (one without power data or blockers has no such runs).
// Data without samples give none. Throws StoreError.
EpisodeOrigins read(Connection& connection, const FindingsData& data, const FindingsConfiguration& configuration);

}  // namespace EpisodeLookBack
