#pragma once

#include <string>
#include <string_view>

// Whether a file the user named is one of Quillmere's databases, by the
// identity checks the readers and the writers make when they open it, on a
// connection that makes nothing beside the file. A file that is not stays where
// it is when Quillmere uninstalls: it is the user's until it proves to be
// Quillmere's.
namespace QuillmereDatabases {

// Why such a file stays.
inline constexpr std::string_view notOursReason = "not a Quillmere database";
// Why a file stays that could not be told, its folder changing while it was
// looked at; in a sentence of its own, unsettledClause.
inline constexpr std::string_view unsettledReason = "the folder changed as the plan looked at it";
inline constexpr std::string_view unsettledClause = "its folder changed as the plan looked at it";

// The file at `path` passes the collector database's identity checks, or is
// one of a newer Quillmere, or its header names it as the collector's (a file
// the checks cannot read now, damaged or busy); an empty file counts too, as
// the place where the collector makes its database. Nothing at the path
// counts as well: there is nothing to keep.
bool isCollectorDatabase(const std::string& path);

// The same for a user-state database.
bool isUserStateDatabase(const std::string& path);

}  // namespace QuillmereDatabases
