/*
 * Builds the rule from this process's effective uid and the login settings, and phrases it for
 * refusal messages.
 */
#include "core/sampling/CrashOwners.h"

#include <unistd.h>

CrashOwners CrashOwners::ofThisProcess(const std::string& loginDefsPath) {
  return CrashOwners{::geteuid(), platform::firstPersonUID(loginDefsPath)};
}

std::string CrashOwners::ruleWords(std::string_view what) const {
  return "only the " + std::string(what) + " of uid " + std::to_string(user) +
         "'s own processes and of the system's accounts count, so it is ignored";
}
