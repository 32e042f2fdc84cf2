#pragma once

#include <exception>
#include <string>

// The one sentence the user sees for a failure of the collector database
// or the user-state database.
namespace StoreMessages {

// A StoreError's own sentence: where no database is, another program's file,
// a newer schema (with where to get the newer Quillmere), a busy database,
// a file SQLite rejects, a damaged file (with how to set it aside), other
// SQLite errors with their full extended code;
// the remaining cases give their description. Any other error gives its
// `what()` text.
std::string message(const std::exception& error);

// The same for a caught error; one that is not a std::exception gives a
// general sentence.
std::string message(const std::exception_ptr& error);

// The sentence for a failure of the user-state database: as `message`, but
// a newer schema says only where to get the newer Quillmere, since the set
// aside in Settings is the collector database's.
std::string userStateMessage(const std::exception_ptr& error);

}  // namespace StoreMessages
