#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/collector/UninstallPlan.h"
#include "ui/foundations/services/FolderListing.h"

// The uninstall plan's look at the folders its files lie in. Each folder is
// opened once, by its path, and held: every item of it is examined by its
// name in that very folder, so that what the plan says of one folder was all
// seen in one folder, even while someone who may write the folder above
// renames another one to its path and back. The device and inode of each
// folder looked in are what the moves later compare theirs with.
class UninstallLook {
 public:
  // Whether a database is Quillmere's, by the checks QuillmereDatabases
  // makes; unsettled where the folder at its path, or the file there, was
  // no longer the one looked at here once they ran (it stays for
  // QuillmereDatabases::unsettledReason).
  enum class Identity { ours, notOurs, unsettled };

  UninstallLook() = default;
  UninstallLook(const UninstallLook&) = delete;
  UninstallLook& operator=(const UninstallLook&) = delete;
  ~UninstallLook();

  // What is at `path` itself, a link not followed; none when nothing is
  // there or it cannot be examined.
  std::optional<struct stat> status(const std::string& path);
  // The entries of `folder`, each examined; none when it is not a folder
  // that can be read.
  std::optional<std::vector<FolderListing::Entry>> entries(const std::string& folder);
  // The database at `path`: the collector's, or a user-state database.
  Identity collectorDatabase(const std::string& path);
  Identity userStateDatabase(const std::string& path);

  // Each folder looked in, as it was then.
  const std::vector<UninstallPlan::LookedFolder>& folders() const { return folders_; }

 private:
  // The folder at `path`, opened at its first look; -1 when it cannot be.
  int opened(const std::string& folder);
  Identity identity(const std::string& path, bool collector);

  std::map<std::string, int> descriptors_;
  std::vector<UninstallPlan::LookedFolder> folders_;
};
