#pragma once

#include <optional>
#include <string>

// What the first-run window shows besides its fixed texts, built by the
// host from the collector control each time it draws.
struct FirstRunContent {
  // A collector that the developer script installed is present.
  bool replacesScriptCollector = false;
  // Why recording cannot start from where the app is.
  std::optional<std::string> locationProblem;
  // The running operation's title ("Starting…").
  std::optional<std::string> activity;
  // The collector control's last error.
  std::optional<std::string> error;
  // A collector that Quillmere did not start records already: the state's
  // title and why Quillmere does not manage it. Nothing is offered to start.
  std::optional<std::string> startedOutside;
  // Recording is paused by the pause marker, and how to resume, where the
  // state does not say so.
  std::optional<std::string> paused = std::nullopt;
  // What still records when the collector cannot be set up from here (the
  // collector run in a terminal), shown under the reasons.
  std::optional<std::string> wayForward = std::nullopt;
  // The database, where "Nothing leaves this computer" names it: none for the
  // default database in the home folder.
  std::optional<std::string> databasePath = std::nullopt;
  // Why nothing can be recorded into the database, and what helps: nothing
  // starts while it stands.
  std::optional<std::string> databaseRefusal = std::nullopt;
  // "Start a New Database…" is offered, which sets the database aside.
  bool offersNewDatabase = false;
  // The file at the database's path is not a Quillmere database: nothing is
  // recorded into it, so "Nothing leaves this computer" does not name it as
  // where everything stays.
  bool databaseIsAnotherProgramsFile = false;
  // The machine may have a battery, and a power meter (the battery or the
  // processor's energy counters): "What is recorded" names only what it has.
  bool hasBattery = true;
  bool measuresPower = true;

  // Neither a location problem, a running operation, a collector started
  // outside Quillmere nor a database that refuses recording stands in the
  // way.
  bool canStart() const { return !locationProblem && !activity && !startedOutside && !databaseRefusal; }
  // Quillmere can set its service up from here, so that Settings then pauses
  // and removes it: nothing but a running operation stands in the way.
  bool canSetUp() const { return !locationProblem && !startedOutside; }
  // Something that lasts stands in the start's way, so the window offers
  // Close, which Return presses.
  bool offersClose() const { return startedOutside || locationProblem || databaseRefusal; }

  friend bool operator==(const FirstRunContent&, const FirstRunContent&) = default;
};
