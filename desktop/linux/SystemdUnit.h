#pragma once

#include <string>
#include <vector>

// The systemd user unit that runs the collector in the background.
namespace SystemdUnit {

// "<label>.service".
std::string name(const std::string& label);

// Whether a label can name a unit file inside the unit folder: not empty,
// only letters, digits and ":", "-", "_", ".", "\", "@", not "." or ".." and
// not beginning with "-" (which the tool would take for an option).
bool isUsableLabel(const std::string& label);

// One word of an ExecStart line: in double quotes, "\" and "\"" escaped,
// control characters as C escapes, "%" and "$" doubled so that systemd
// neither expands specifiers nor variables.
std::string quoted(const std::string& word);

// The unit's text: the program and its arguments, restarted 10 s after a
// failure unless it stopped with a status a restart cannot fix (bad
// arguments, a database that is not one to write to), started with the
// user's session.
std::string text(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace SystemdUnit
