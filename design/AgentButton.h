#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/agent/AgentChoice.h"

class PillButton;
class QMenu;

// The texts of the button that hands a prompt to a coding agent.
namespace AgentButtonText {
// "Open in <name> ↗": the button's own label.
QString title(const QString& name);
// "Open in <name>": one entry of its menu.
QString menuItem(const QString& name);
// The hover help; with a menu it also points at the other agents.
QString help(const QString& name, bool hasMenu);
}  // namespace AgentButtonText

// The agent a button with these choices names: the first whose id is the
// preferred one, else the first, else none.
std::optional<AgentChoice> primaryAgentChoice(const std::vector<AgentChoice>& choices, const QString& preferredID);

// An agent's icon from its desktop entry's `Icon=` value: a file when the value
// is an absolute path, else the icon theme's icon of that name; none when the
// value is absent or names nothing.
QIcon agentIcon(const std::optional<QString>& icon);

// The main part of a several-agent button opens the named agent; the arrow
// part at its trailing end opens the menu of all agents. Drawn as a filled
// capsule in the button colour.
class AgentMenuButton : public QToolButton {
  Q_OBJECT

 public:
  AgentMenuButton(const QString& title, double height, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  // Where a press opens the menu rather than the agent.
  QRect menuArea() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  double height_;
};

// "Open in <name> ↗": with one agent a primary pill button; with several a
// menu button whose click opens the preferred agent and whose menu lists all
// of them in the order given; with none, nothing at all. `open` gets the
// chosen agent's id.
class OpenInAgentButton : public QWidget {
  Q_OBJECT

 public:
  OpenInAgentButton(std::vector<AgentChoice> choices, const QString& preferredID, double height,
                    std::function<void(const QString&)> open, QWidget* parent = nullptr);

  std::optional<AgentChoice> primaryChoice() const { return primaryAgentChoice(choices_, preferredID_); }

  // The button shown with one agent, else none.
  PillButton* pillButton() const { return pill_; }
  // The button shown with several agents, else none.
  AgentMenuButton* menuButton() const { return menuButton_; }
  QMenu* menu() const;

  QSize sizeHint() const override;

 private:
  std::vector<AgentChoice> choices_;
  QString preferredID_;
  PillButton* pill_ = nullptr;
  AgentMenuButton* menuButton_ = nullptr;
};
