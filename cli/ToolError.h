#pragma once

#include <stdexcept>
#include <string>

// Why the command-line tool stops without doing its job, with the exit
// status the shell sees (sysexits): a command line it does not understand,
// input it refuses (a query, a note, a finding id it does not know), or a
// file it cannot read or write. Nothing is changed by a command that ends
// with one of these.
class ToolError : public std::runtime_error {
 public:
  enum class Kind {
    usage,    // 64
    refused,  // 65
    file,     // 74
  };

  ToolError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  static ToolError usage(const std::string& message) { return ToolError(Kind::usage, message); }
  static ToolError refused(const std::string& message) { return ToolError(Kind::refused, message); }
  static ToolError file(const std::string& message) { return ToolError(Kind::file, message); }

  Kind kind() const { return kind_; }

  int status() const {
    switch (kind_) {
      case Kind::usage:
        return 64;
      case Kind::refused:
        return 65;
      case Kind::file:
        return 74;
    }
    return 74;
  }

 private:
  Kind kind_;
};
