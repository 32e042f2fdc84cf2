#pragma once

#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// Folders the collector creates for its own files: only the owner may enter them.
namespace PrivateFolders {

// Makes a folder exist, creating missing parents first, each with mode 0700
// (an existing one is left as it is). The error names the folder that failed:
// ENOTDIR with "not a directory" for something else in the way, otherwise the
// errno of mkdir.
std::optional<StoreError> make(const std::string& folder);

}  // namespace PrivateFolders
