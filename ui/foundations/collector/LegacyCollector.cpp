/*
 * Finds and removes a collector a script installed: make works out its label, property list path
 * and link folder from the environment; files reads the list's program arguments to find the
 * copied programs, the PATH link and the database; remove deletes exactly the paths in the Files
 * it is given and never the database.
 */
#include "ui/foundations/collector/LegacyCollector.h"

#include <filesystem>
#include <system_error>

#include "desktop/CollectorFileError.h"
#include "desktop/PathText.h"
#include "platform/PropertyList.h"

namespace fs = std::filesystem;

const std::string LegacyCollector::defaultLabel = "app.quillmere.collector";

namespace {

// An absent name gives none, while a name set to an empty text gives an empty string, which make
// treats differently for the link folder.
std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto found = environment.find(name);
  return found == environment.end() ? std::nullopt : std::optional(found->second);
}

// The program arguments of a property list: a non-empty list of texts.
std::optional<std::vector<std::string>> programArguments(const std::string& plistPath) {
  const auto plist = platform::readPropertyListFile(plistPath);
  auto arguments = plist ? plist->textListValue("ProgramArguments") : std::nullopt;
  if (!arguments || arguments->empty()) {
    return std::nullopt;
  }
  return arguments;
}

}  // namespace

LegacyCollector LegacyCollector::make(const std::map<std::string, std::string>& environment,
                                      const std::string& home) {
  const auto label = variable(environment, "QUILLMERE_AGENT_LABEL");
  const auto agents = variable(environment, "QUILLMERE_LAUNCH_AGENTS");
  LegacyCollector legacy;
  // An empty label or agents folder falls back to its default, unlike the link folder below; with
  // both defaults the list is home + "/Library/LaunchAgents/app.quillmere.collector.plist".
  legacy.label = label && !label->empty() ? *label : defaultLabel;
  const std::string agentsFolder = agents && !agents->empty() ? *agents : home + "/Library/LaunchAgents";
  // An empty link folder counts too: it is taken as given.
  legacy.linkDirectory = variable(environment, "QUILLMERE_LINK_DIR").value_or(home + "/.local/bin");
  legacy.plistPath = agentsFolder + "/" + legacy.label + ".plist";
  return legacy;
}

bool LegacyCollector::isInstalled() const {
  std::error_code error;
  return fs::exists(plistPath, error);
}

LegacyCollector::Files LegacyCollector::files() const {
  Files files;
  files.plist = plistPath;
  const auto arguments = programArguments(plistPath);
  // Only a first argument ending in "/quillmered" marks the script's layout; anything else leaves
  // an installation of the property list alone.
  if (!arguments || !arguments->front().ends_with("/quillmered")) {
    return files;
  }
  const std::string program = arguments->front();
  const std::string installFolder = PathText::folder(program);
  // The tool is taken to sit beside the collector: a program "/opt/q/quillmered" gives the tool
  // "/opt/q/quillmere".
  const std::string tool = installFolder + "/quillmere";
  for (const std::string& binary : {program, tool}) {
    std::error_code error;
    if (fs::exists(binary, error)) {
      files.binaries.push_back(binary);
    }
  }
  const std::string link = linkDirectory + "/quillmere";
  std::error_code error;
  // The link's text must equal the tool path exactly; a link reaching the same file through
  // another spelling is not claimed.
  if (fs::is_symlink(fs::symlink_status(link, error)) && fs::read_symlink(link, error).string() == tool && !error) {
    files.link = link;
  }
  // Only the first "--db" after the program counts; a trailing "--db" with no value ends the
  // search without a database.
  for (size_t i = 1; i < arguments->size(); ++i) {
    if ((*arguments)[i] == "--db") {
      if (i + 1 < arguments->size()) {
        files.databasePath = (*arguments)[i + 1];
      }
      break;
    }
  }
  return files;
}

void LegacyCollector::remove(const Files& files) {
  std::error_code ignored;
  fs::remove(files.plist, ignored);
  for (const std::string& binary : files.binaries) {
    fs::remove(binary, ignored);
  }
  if (!files.binaries.empty()) {
    const fs::path folder = fs::path(files.binaries.front()).parent_path();
    std::error_code error;
    if (fs::is_empty(folder, error) && !error) {
      fs::remove(folder, ignored);
    }
  }
  if (files.link) {
    fs::remove(*files.link, ignored);
  }
  std::error_code error;
  // The failures above are ignored, so only the property list still being there decides; an error
  // reading its status counts as gone.
  if (fs::exists(files.plist, error)) {
    throw CollectorFileError("Could not remove " + files.plist + ".");
  }
}
