#include "app/shell/SharedAgentHandOff.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>
#include <memory>
#include <string>

#include "app/shell/ClipboardPasteboard.h"
#include "platform/HomeFolder.h"
#include "platform/linux/desktop/XdgWorkspace.h"
#include "ui/AgentHandOff.h"
#include "ui/UserDefaults.h"

namespace {

// The agents' links come percent-encoded already; a strict parse keeps them
// exactly as built.
bool openLink(const std::string& link) {
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
  return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace

AgentHandOff& sharedAgentHandOff() {
  static AgentHandOff* const handOff = [] {
    const std::string home = platform::homeFolder();
    auto workspace = std::make_shared<XdgWorkspace>(XdgWorkspace::Folders::fromEnvironment(home), openLink);
    return new AgentHandOff(std::move(workspace), ClipboardPasteboard::general(), UserDefaults::standard(),
                            AgentHandOff::Options{home, nullptr});
  }();
  return *handOff;
}
