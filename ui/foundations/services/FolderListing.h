#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// The names in a folder open on a descriptor.
namespace FolderListing {

// The names in the folder open on `descriptor`, "." and ".." left out; none
// when it cannot be read. Takes the descriptor and closes it either way.
std::optional<std::vector<std::string>> names(int descriptor);

// One entry of a folder: its name, and what is there itself (a link not
// followed); none when it cannot be examined.
struct Entry {
  std::string name;
  std::optional<struct stat> status;
};

// The entries of the folder open on `descriptor`, each examined by its name
// in that very folder; none when it cannot be read. Takes the descriptor and
// closes it either way.
std::optional<std::vector<Entry>> entries(int descriptor);

}  // namespace FolderListing
