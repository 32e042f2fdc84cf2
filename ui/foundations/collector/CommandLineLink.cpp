#include "ui/foundations/collector/CommandLineLink.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "desktop/CollectorFileError.h"
#include "desktop/PathText.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace fs = std::filesystem;

namespace {

// The tool of some copy of the app, or of an older installation's "bin" folder.
bool isQuillmereTool(const std::string& destination) {
  return destination.ends_with(".app/Contents/Helpers/quillmere") || destination.ends_with("/Quillmere/bin/quillmere");
}

// An executable file at the path (links followed).
bool isRunnableFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error)) && ::access(path.c_str(), X_OK) == 0;
}

// How long the tool has to answer `--version` before the link is made.
constexpr int runLimitMs = 10000;

// Why the tool does not answer `--version` with status 0 in time; none when it does.
std::optional<std::string> runProblem(const std::string& tool) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromStdString(tool), QStringList{QStringLiteral("--version")});
  if (!process.waitForStarted(runLimitMs)) {
    return "it does not start: " + process.errorString().toStdString();
  }
  if (!process.waitForFinished(runLimitMs)) {
    process.kill();
    process.waitForFinished(1000);
    return "it did not answer within " + std::to_string(runLimitMs / 1000) + " s";
  }
  if (process.exitStatus() != QProcess::NormalExit) {
    return std::string("it crashed");
  }
  if (process.exitCode() != 0) {
    return "it ended with status " + std::to_string(process.exitCode());
  }
  return std::nullopt;
}

}  // namespace

CommandLineLink CommandLineLink::make(const std::string& target, const std::string& home) {
  return CommandLineLink{home + "/.local/bin", target, home};
}

std::string CommandLineLink::linkPath() const { return directory + "/quillmere"; }

CommandLineLink::State CommandLineLink::state() const {
  const std::string path = linkPath();
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::is_symlink(status)) {
    const bool somethingThere = status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
    return State{somethingThere ? State::Kind::occupied : State::Kind::missing, {}};
  }
  const std::string destination = fs::read_symlink(path, error).string();
  if (error) {
    return State{State::Kind::occupied, {}};
  }
  // A link to this copy's tool counts as installed only while the tool is
  // an executable file; a link to a missing or unrunnable one is replaceable.
  if (destination == target) {
    return isRunnableFile(target) ? State{State::Kind::installed, {}} : State{State::Kind::replaceable, destination};
  }
  if (isQuillmereTool(destination)) {
    return State{State::Kind::replaceable, destination};
  }
  // A link to an existing file elsewhere is the user's; a dangling one is not.
  if (fs::exists(path, error)) {
    return State{State::Kind::occupied, {}};
  }
  return State{State::Kind::replaceable, destination};
}

// The link is made only once the target has run `--version` with status 0: a
// tool that is missing or does not run throws CollectorFileError before
// anything is changed.
void CommandLineLink::install() const {
  const State current = state();
  switch (current.kind) {
    case State::Kind::installed:
      return;
    case State::Kind::occupied:
      throw CollectorFileError(PathText::abbreviatingHome(linkPath(), home) +
                               " exists and is not Quillmere's; remove it first.");
    case State::Kind::replaceable:
    case State::Kind::missing:
      break;
  }
  // Nothing is touched until the tool has shown that it runs.
  const std::string shownTarget = PathText::abbreviatingHome(target, home);
  if (!isRunnableFile(target)) {
    throw CollectorFileError("This copy of Quillmere has no command-line tool at " + shownTarget +
                             "; nothing was linked.");
  }
  if (const std::optional<std::string> problem = runProblem(target)) {
    throw CollectorFileError("The command-line tool at " + shownTarget + " does not run (" + *problem +
                             "); nothing was linked.");
  }
  switch (current.kind) {
    case State::Kind::installed:
    case State::Kind::occupied:
      return;
    case State::Kind::replaceable:
      fs::remove(linkPath());
      break;
    case State::Kind::missing:
      fs::create_directories(directory);
      break;
  }
  fs::create_symlink(target, linkPath());
}

void CommandLineLink::remove() const {
  const State::Kind kind = state().kind;
  if (kind == State::Kind::installed || kind == State::Kind::replaceable) {
    fs::remove(linkPath());
  }
}

// Without -f the link is never made over a file that is there, and -T keeps
// a folder at the link path from taking the link inside it.
std::string CommandLineLink::manualCommand() const {
  return "mkdir -p " + ShellQuoting::pathFromHome(directory, home) + " && ln -sT " +
         ShellQuoting::singleQuoted(target) + " " + ShellQuoting::pathFromHome(linkPath(), home);
}

std::string CommandLineLink::pathHint() const {
  return "export PATH=\"" + ShellQuoting::forDoubleQuotes(directory, home) + ":$PATH\"";
}

std::string CommandLineLink::runnablePath() const {
  return state().kind == State::Kind::installed ? linkPath() : target;
}
