#pragma once

#include <QUrl>
#include <string>

class AgentHandOff;

// The app's one hand-off to coding agents, made on first use and kept for
// the whole run: the desktop's applications from the XDG folders of the
// user's home, links opened through Qt's desktop services, the general
// clipboard and the standard user defaults. Main thread only, with a running
// QGuiApplication.
AgentHandOff& sharedAgentHandOff();

// An agent's link as Qt's desktop services take it. The links come
// percent-encoded already, so the text is taken exactly as it is; a text
// that is no well-formed encoded link gives an invalid URL, which is never
// opened.
QUrl agentLinkURL(const std::string& link);
