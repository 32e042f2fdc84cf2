/*
 * Makes one application-wide action per section, in `AppSections::all` order, each setting only
 * the model's section, followed by a separator. `addTo` attaches the whole list to a widget.
 */
#include "app/shell/SectionCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <QWidget>

#include "ui/foundations/program/AppSection.h"
#include "ui/model/AppModel.h"

namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

SectionCommands::SectionCommands(AppModel& model, QObject* parent) : QObject(parent) {
  for (const AppSection section : AppSections::all) {
    auto* action = new QAction(qText(AppSections::title(section)), this);
    action->setObjectName(qText(toString(section)));
    // The shortcut is "Ctrl+" followed by the section's own key.
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + qText(AppSections::shortcutKey(section))));
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The model is captured by reference and has to outlive every action.
    connect(action, &QAction::triggered, this, [&model, section] { model.setSection(section); });
    actions_.append(action);
  }
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  actions_.append(separator);
}

void SectionCommands::addTo(QWidget* widget) const { widget->addActions(actions_); }
