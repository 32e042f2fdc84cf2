#pragma once

#include <exception>
#include <string>

namespace StoreMessages {

// The sentence for a failure of the user-state database at `path` (named
// when not empty): as `message`, but each cause says what to do about that
// file: a newer schema only where to get the newer Quillmere (the set aside
// in Settings is the collector database's), a damaged file how to set it
// aside, a read-only one that it needs write access, another user's one
// whose it is, a full disk that it needs space. `userStateMessage(error)` is this without a path.
std::string userStateMessage(const std::exception_ptr& error, const std::string& path);

}  // namespace StoreMessages
