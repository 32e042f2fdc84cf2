#pragma once

#include <memory>
#include <string>

#include "ui/Pasteboard.h"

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

// Shows a file selected in the file manager (org.freedesktop.FileManager1's
// ShowItems over the session bus); where no file manager answers, opens the
// file's folder instead. Returns at once.
void revealFile(const std::string& path);

// The desktop's applications for the agent hand-off, opening links here.
std::shared_ptr<AppWorkspace> workspace(const std::string& home);

}  // namespace Desktop
