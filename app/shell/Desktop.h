#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/foundations/services/Pasteboard.h"

class AppWorkspace;

// The desktop as the app's shell reaches it: the clipboard, links, the file
// manager and the applications the XDG folders describe.
namespace Desktop {

// The general clipboard.
class Clipboard final : public Pasteboard {
 public:
  void setText(const std::string& text) override;
};

// Hands a link to its application; false when none took it.
bool openURL(const std::string& url);

// Opens a link (or a local path) with xdg-open, the desktop's application
// for it. Returns at once; `failed` is called later with a sentence for the
// person when there is no xdg-open or it exits with a failure (no
// application took the link).
void openLink(const std::string& link, std::function<void(const std::string& failure)> failed);

// The sentence when nothing opened the link.
std::string linkFailure(const std::string& link);

// Opens a folder with xdg-open, the desktop's file manager for it. Returns at
// once; `failed` is called later with a sentence for the person when there
// is no xdg-open or it exits with a failure.
void openFolder(const std::string& folder, std::function<void(const std::string& failure)> failed);

// The sentence when xdg-open did not open the folder.
std::string folderFailure(const std::string& folder);

// Shows a file selected in the file manager (org.freedesktop.FileManager1's
// ShowItems over the session bus); where no file manager answers, opens the
// file's folder with xdg-open instead. Returns at once; `failed` is called
// later with a sentence for the person when neither opened anything.
void revealFile(const std::string& path, std::function<void(const std::string& failure)> failed);

// The sentence when neither the file manager nor xdg-open showed the folder.
std::string revealFailure(const std::string& folder);

// The desktop's applications for the agent hand-off, opening links here.
std::shared_ptr<AppWorkspace> workspace(const std::string& home);

}  // namespace Desktop
