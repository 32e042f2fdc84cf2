#pragma once

#include <optional>
#include <string>
#include <vector>

// The names in a folder open on a descriptor.
namespace FolderListing {

// The names in the folder open on `descriptor`, "." and ".." left out; none
// when it cannot be read. Takes the descriptor and closes it either way.
std::optional<std::vector<std::string>> names(int descriptor);

}  // namespace FolderListing
