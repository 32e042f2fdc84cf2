#pragma once

#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// What the welcome window says of the database the app reads: where
// everything stays, and, where a collector would refuse the database before
// it records, why and what helps instead.
namespace WelcomeDatabase {

// The database as the window names it: none for the default database inside
// the home folder (the window says "in your home folder"), otherwise its path
// with the home folder shown as "~".
std::optional<std::string> shownPath(const std::string& databasePath, bool isDefault, const std::string& home);

struct Refusal {
  // Why nothing can be recorded into the database, and what helps.
  std::string text;
  // A newer Quillmere wrote it, so setting it aside ("Start a New
  // Database…") helps.
  bool setsAside = false;
  // It is another program's file (or no database at all), not Quillmere's.
  bool anotherProgramsFile = false;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The refusal of the database at `databasePath` for the error a collector's
// start would meet there (DatabaseStatus::recordingRefusal): a newer schema,
// a file that is not Quillmere's, a damaged file, another user's file, a path
// that cannot be written.
Refusal refusal(const StoreError& error, const std::string& databasePath, const std::string& home);

}  // namespace WelcomeDatabase
