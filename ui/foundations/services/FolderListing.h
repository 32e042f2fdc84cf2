#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// The entries of a folder open on a descriptor.
namespace FolderListing {

// One entry of a folder: its name, and what is there itself (a link not
// followed); none when it cannot be examined.
struct Entry {
  std::string name;
  std::optional<struct stat> status;
};

// The entries of the folder open on `descriptor`, "." and ".." left out,
// each examined by its name in that very folder; none when it cannot be
// read. Takes the descriptor and closes it either way.
std::optional<std::vector<Entry>> entries(int descriptor);

}  // namespace FolderListing
