#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Accounts.h"

// Whose crashes the user's history counts: those of the user's own processes
// and the system's (root and the system accounts), never those of another
// person's account on the same machine.
struct CrashOwners {
  // The user the collector records for.
  uint32_t user = 0;
  // The first uid of a person's account; every uid below it is the system's.
  uint32_t firstPersonUID = platform::defaultFirstPersonUID;

  // Whether a crash of a process of this uid counts.
  bool counts(uint32_t uid) const { return uid == user || platform::isSystemUser(uid, firstPersonUID); }

  // What a line about another user's crash (or, with "reports", another
  // user's report of another kind) says of the rule, after a semicolon:
  // "only the crashes of uid 1000's own processes and of the system's
  // accounts count, so it is ignored".
  std::string ruleWords(std::string_view what = "crashes") const;

  // This process's user (its effective uid), with the first uid of a
  // person's account as the login settings file at the path names it.
  static CrashOwners ofThisProcess(const std::string& loginDefsPath = platform::loginDefsPath);

  friend bool operator==(const CrashOwners&, const CrashOwners&) = default;
};
