/*
 * Makes the process's one AgentHandOff on first use and turns agent links into URLs for Qt's
 * desktop services. The hand-off gets an XDG workspace rooted at the home folder, the general
 * clipboard and the standard user defaults.
 */
#include "app/shell/SharedAgentHandOff.h"

#include <QByteArray>
#include <QDesktopServices>
#include <memory>
#include <string>

#include "app/shell/ClipboardPasteboard.h"
#include "desktop/linux/XdgWorkspace.h"
#include "platform/HomeFolder.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// Returns false both for a link that fails strict parsing, which is never opened, and for one the
// desktop refuses.
bool openLink(const std::string& link) {
  const QUrl url = agentLinkURL(link);
  return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace

AgentHandOff& sharedAgentHandOff() {
  // A function-local static is built once, and C++ makes that first build thread-safe. It is never
  // deleted, so the reference stays valid through shutdown.
  static AgentHandOff* const handOff = [] {
    const std::string home = platform::homeFolder();
    auto workspace = std::make_shared<XdgWorkspace>(XdgWorkspace::Folders::fromEnvironment(home), openLink);
    return new AgentHandOff(std::move(workspace), ClipboardPasteboard::general(), UserDefaults::standard(),
                            AgentHandOff::Options{home, nullptr});
  }();
  return *handOff;
}

QUrl agentLinkURL(const std::string& link) {
  // StrictMode makes malformed percent-encoding give an invalid URL rather than a guessed one.
  return QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
}
