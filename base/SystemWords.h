#pragma once

// This system's words for the other system's places, tools and the machine
// itself, in every text a person reads. Each text is written with these where
// it is made, as adjacent string literals, so that constant texts stay
// constant ("your " SYSTEM_WORD_COMPUTER " is awake").
//
// Data never goes through here: JSON keys, SQL, ids, stored values, link
// forms, the files and folders the programs use, the commands and paths an
// agent is given, and names that come from the data stay as they are.
//
// | the other system's word                 | this system's word
// |-----------------------------------------|-----------------------------------
// | Mac                                     | computer
// | macOS                                   | the system
// | Finder, "Show in Finder"                | the file manager, "Show in Folder"
// | System Settings › Login Items (the app) | the desktop's autostart
// | Login Items (the collector), launchd,   | the systemd user service, systemd
// |   LaunchAgent                           |
// | pmset -g assertions                     | systemd-inhibit --list
// | Activity Monitor                        | top
// | Console and its report lists            | the report folder itself
// | coalition (an app's processes together) | cgroup, or the process tree
// |                                         |   outside any cgroup of its own
// | DerivedData (the build tool's output)   | build/, target/ (build folders)
// | Spotlight                               | the desktop's file indexer
// |                                         |   (GNOME's Tracker, KDE's Baloo)
// | Spotlight's privacy list                | Tracker's .trackerignore files,
// |                                         |   Baloo's excluded folders
// | Time Machine                            | a backup tool (Deja Dup, Timeshift)
// | iCloud, a file provider                 | a sync client (Nextcloud, Dropbox)

// The machine: "your computer", "the computer's power".
#define SYSTEM_WORD_COMPUTER "computer"
// The operating system within a sentence, and at its start.
#define SYSTEM_WORD_THE_SYSTEM "the system"
#define SYSTEM_WORD_THE_SYSTEM_START "The system"
// What shows files and folders, and the button that asks it to.
#define SYSTEM_WORD_FILE_MANAGER "the file manager"
#define SYSTEM_WORD_SHOW_IN_FOLDER "Show in Folder"
// Where the app's own start at log-in is kept: its XDG autostart entry.
#define SYSTEM_WORD_AUTOSTART "the desktop's autostart"
// What starts the collector and keeps it running.
#define SYSTEM_WORD_SERVICE_MANAGER "systemd"
#define SYSTEM_WORD_USER_SERVICE "systemd user service"
// The command that lists what keeps the computer from sleeping.
#define SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND "systemd-inhibit --list"
// The command that lists every user's processes and their CPU.
#define SYSTEM_WORD_PROCESS_VIEWER "top"
// What holds an app's processes together: its cgroup, and for processes
// without a cgroup of their own, their process tree.
#define SYSTEM_WORD_CGROUP "cgroup"
#define SYSTEM_WORD_APP_GROUP "cgroup or process tree"
#define SYSTEM_WORD_APP_GROUPS "cgroups or process trees"
// The folders that build tools fill with output they can make again.
#define SYSTEM_WORD_BUILD_FOLDERS "build/, target/"
// The desktop's search indexer, and how a folder is kept out of its index.
#define SYSTEM_WORD_FILE_INDEXER "the desktop's file indexer (Tracker or Baloo)"
#define SYSTEM_WORD_INDEXER_EXCLUSION                                                                 \
  "put an empty file named .trackerignore in each such folder for Tracker, or run `balooctl config " \
  "add excludeFolders <folder>` (balooctl6 on Plasma 6) for Baloo"
