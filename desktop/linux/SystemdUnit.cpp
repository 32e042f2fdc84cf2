/*
 * Names systemd user units after a label and writes their text. isUsableLabel limits labels to
 * plain characters and a few symbols, quoted escapes each ExecStart word, and text assembles a
 * unit that restarts the collector on failure and is wanted by default.target.
 */
#include "desktop/linux/SystemdUnit.h"

#include <cstdio>

#include "core/findings/CollectorGroup.h"

namespace SystemdUnit {

std::string name(const std::string& label) { return label + ".service"; }

bool isUsableLabel(const std::string& label) {
  // Rejects names of the folders "." and "..", a leading '-' that systemctl would read as an
  // option, and labels over 200 characters.
  if (label.empty() || label == "." || label == ".." || label.starts_with('-') || label.size() > 200) {
    return false;
  }
  for (const char c : label) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && c != ':' && c != '-' && c != '_' && c != '.' && c != '\\' && c != '@') {
      return false;
    }
  }
  return true;
}

std::string quoted(const std::string& word) {
  std::string result = "\"";
  for (const char c : word) {
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '"':
        result += "\\\"";
        break;
      // systemd expands "%" specifiers and "$" variables in ExecStart, so doubling each keeps the
      // character literal.
      case '%':
        result += "%%";
        break;
      case '$':
        result += "$$";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        // Other control bytes and DEL become \xNN, so byte 0x01 becomes "\x01"; the buffer holds
        // four characters and the terminator.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          result += escape;
        } else {
          result += c;
        }
    }
  }
  return result + "\"";
}

// The program comes first; each word is quoted separately, so spaces stay inside their word.
std::string text(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = quoted(program);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += quoted(argument);
  }
  return "[Unit]\n"
         "Description=" +
         std::string(CollectorGroup::serviceDescription) +
         "\n"
         "\n"
         "[Service]\n"
         "ExecStart=" +
         command +
         "\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         // Bad arguments (64) and a file that is not a usable collector
         // database (65) fail the same way at every start.
         "RestartPreventExitStatus=64 65\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

}  // namespace SystemdUnit
