#include "core/sampling/CrashOwners.h"

#include <unistd.h>

CrashOwners CrashOwners::ofThisProcess(const std::string& loginDefsPath) {
  return CrashOwners{::geteuid(), platform::firstPersonUID(loginDefsPath)};
}

std::string CrashOwners::ruleWords() const {
  return "only the crashes of uid " + std::to_string(user) +
         "'s own processes and of the system's accounts count, so it is ignored";
}
