#pragma once

class AgentHandOff;

// The app's one hand-off to coding agents, made on first use and kept for
// the whole run: the desktop's applications from the XDG folders of the
// user's home, links opened through Qt's desktop services, the general
// clipboard and the standard user defaults. Main thread only, with a running
// QGuiApplication.
AgentHandOff& sharedAgentHandOff();
