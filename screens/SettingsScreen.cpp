/*
 * Builds the Settings window's form as a fixed-width scrolling page of sections and keeps it in
 * step with the host. Every user action goes to state_ and then to sync. sync rebuilds
 * SettingsForm and swaps in a fresh widget only for a section whose value changed, keeping the
 * scroll position and the focus. Switch and picker positions come from state_ and are reset under
 * signal blockers on each sync. syncPresentations then opens or closes the guide sheet, the
 * uninstall sheet and the set-aside dialog to match state_.
 */
#include "screens/SettingsScreen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "design/Binding.h"
#include "design/DesignColor.h"
#include "design/TextLabel.h"
#include "design/TextStyle.h"
#include "screens/ContentText.h"
#include "screens/ActivitySpinner.h"
#include "screens/FocusHandOver.h"
#include "screens/FormParts.h"
#include "screens/GuidePreview.h"
#include "screens/NewDatabaseConfirmation.h"
#include "screens/ToggleSwitch.h"
#include "screens/UninstallConfirmation.h"
#include "screens/ScreenScroll.h"
#include "ui/foundations/agent/AgentGuideFile.h"
#include "base/SystemWords.h"

namespace {

// The page behind the form's boxes.
class FormPage : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Paints the full rect on every paint, so the gaps between sections show the under-page color.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::underPage().color()); }
};

// A bare vertical stack with no margins; callers reach its layout through layout() and add to it.
QWidget* column(int spacing) {
  auto* stack = new QWidget;
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return stack;
}

// The horizontal counterpart of column.
QWidget* line(int spacing) {
  auto* stack = new QWidget;
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return stack;
}

QWidget* secondaryValue(const std::string& value) {
  auto* label = ContentText::label(value, TextStyle::regular13, Palette::secondaryLabel());
  // Trailing alignment keeps the value against the row's end edge.
  label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  return label;
}

}  // namespace

SettingsScreen::SettingsScreen(SettingsContent content, SettingsControls controls, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      state_(std::move(controls)),
      scroll_(new QScrollArea(this)),
      page_(new FormPage),
      sections_(new QVBoxLayout(page_)) {
  // The width is fixed; sizeHint measures the sections at this same formWidth.
  setFixedWidth(formWidth);
  setMinimumHeight(minimumFormHeight);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  // setWidget hands the page to the scroll area, which then owns it.
  scrollVerticallyOnly(*scroll_, page_);
  sections_->setContentsMargins(20, 20, 20, 20);
  sections_->setSpacing(20);
  // form_ has to exist before the section builders, which read it; sync then compares against this
  // first form.
  form_ = SettingsForm::make(content_, state_.controls());
  collector_ = collectorSection();
  login_ = loginSection();
  agents_ = agentSection();
  database_ = databaseSection();
  uninstall_ = uninstallSection();
  // liveSection has no slot because its text never changes; the others are kept so that sync can
  // replace them.
  for (QWidget* section : {collector_, login_, agents_, database_, liveSection(), uninstall_}) {
    sections_->addWidget(section);
  }
  // The stretch keeps the sections at the top when the page is taller than they are.
  sections_->addStretch(1);
  // With form_ already current, this sync replaces no section; it only sets the switch and picker
  // positions and opens any pending sheet.
  sync();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::setInputs(SettingsContent content, SettingsControls controls) {
  content_ = std::move(content);
  // Replaces both inputs; sync then rebuilds only the sections whose form values differ.
  state_.update(std::move(controls));
  sync();
}

QSize SettingsScreen::sizeHint() const {
  // The whole form without scrolling, so that a window opened at this size
  // shows every row.
  return {formWidth, std::max(minimumFormHeight, sections_->totalHeightForWidth(formWidth))};
}

void SettingsScreen::replace(QWidget*& slot, QWidget* fresh) {
  // The page stays where the person left it, whatever the new section's height.
  QScrollBar* scrollBar = scroll_->verticalScrollBar();
  const int scrolled = scrollBar->value();
  // replaceWidget returns the layout item that held the old widget; deleting it frees only that
  // item, while the widget itself waits for the deleteLater below.
  delete sections_->replaceWidget(slot, fresh);
  // Layouts show a new child of a visible widget only once the event loop
  // runs; the form is whole at once. A section hidden on purpose stays so.
  if (!fresh->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
    fresh->show();
  }
  // The focus stays where the person acted, before hiding the old section
  // could send it on to the next control of the window.
  FocusHandOver::handOver(*slot, *fresh);
  // Activating the layout gives the page its new height before the scroll value is restored; with
  // the old range still in place the value could be clamped.
  page_->layout()->activate();
  scrollBar->setValue(scrolled);
  // A control of the old section may be the one whose signal led here, so it
  // goes once control is back in the event loop.
  slot->hide();
  slot->setParent(nullptr);
  slot->deleteLater();
  // The slot now names the new section, so the next sync replaces that one.
  slot = fresh;
}

void SettingsScreen::sync() {
  const SettingsForm next = SettingsForm::make(content_, state_.controls());
  // previous keeps the old form for the comparisons below, while form_ already holds the new one
  // that the section builders read.
  const SettingsForm previous = std::exchange(form_, next);
  if (next.collector != previous.collector) {
    replace(collector_, collectorSection());
  }
  if (next.login != previous.login) {
    replace(login_, loginSection());
  }
  if (next.agents != previous.agents) {
    replace(agents_, agentSection());
  }
  if (next.database != previous.database) {
    replace(database_, databaseSection());
  }
  if (next.uninstall != previous.uninstall) {
    replace(uninstall_, uninstallSection());
    // The error comes once the sheet has closed: it is brought into view
    // wherever the page was scrolled to. The page grows by it first: until
    // then the scroll range ends where the page ended without it.
    if (next.uninstall.error) {
      settleScrollContent(*scroll_);
      // With the page's margin below, so the box shows whole.
      const int margin = sections_->contentsMargins().bottom();
      scroll_->ensureWidgetVisible(uninstall_, 0, margin);
    }
  }
  {
    // The blocker keeps setChecked from firing toggled, which would call setOpensAtLogin and sync
    // again.
    const QSignalBlocker blockLogin(loginSwitch_);
    loginSwitch_->setChecked(state_.opensAtLogin());
  }
  // Null when the login form has no short status row, which happens on a machine without a
  // battery.
  if (shortStatusSwitch_ != nullptr) {
    const QSignalBlocker blockShortStatus(shortStatusSwitch_);
    shortStatusSwitch_->setChecked(state_.shortStatus());
  }
  if (agentPicker_ != nullptr) {
    const QSignalBlocker blockPicker(agentPicker_);
    // findData gives -1 when the stored agent is not among the choices, which leaves the picker
    // with no selection.
    agentPicker_->setCurrentIndex(agentPicker_->findData(state_.agentID()));
  }
  // Runs last, so the sheets reflect the state after the sections are rebuilt.
  syncPresentations();
}

QWidget* SettingsScreen::collectorSection() {
  const SettingsForm::Collector& form = form_.collector;
  auto* section = new FormSection(QStringLiteral("Collector"));

  auto* trailing = line(8);
  if (form.showsActivity) {
    trailing->layout()->addWidget(new ActivitySpinner);
  }
  if (const auto& primary = form.primaryAction) {
    // The action is copied out, so the button's callback does not refer into form_, which the next
    // sync replaces.
    const RecordingSettings::Action action = primary->second;
    trailing->layout()->addWidget(FormParts::button(ContentText::text(primary->first), [this, action] {
      state_.perform(action);
      sync();
    }));
  }
  section->addRow(FormParts::row(FormParts::twoLineLabel(form.state), trailing));

  if (form.error) {
    section->addRow(ContentText::label(*form.error, TextStyle::regular12, Palette::red()));
  }
  if (const auto& legacy = form.legacy) {
    QPushButton* remove = FormParts::button(QStringLiteral("Remove"), [this] {
      state_.removeLegacy();
      sync();
    });
    remove->setEnabled(legacy->canRemove);
    section->addRow(FormParts::row(FormParts::twoLineLabel(legacy->label), remove));
  }
  for (const auto& [label, value] : form.facts) {
    section->addRow(FormParts::row(ContentText::label(label, TextStyle::regular13), secondaryValue(value)));
  }
  return section;
}

QWidget* SettingsScreen::loginSection() {
  const SettingsForm::Login& form = form_.login;
  auto* section = new FormSection(std::nullopt);

  // Each rebuild makes a new switch and stores it in loginSwitch_, so sync always sets the one on
  // screen.
  loginSwitch_ = new ToggleSwitch(ContentText::text(form.openAtLogin.title));
  loginSwitch_->setEnabled(form.switchEnabled);
  loginSwitch_->setChecked(state_.opensAtLogin());
  connect(loginSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
    state_.setOpensAtLogin(on);
    sync();
  });
  section->addRow(FormParts::row(FormParts::twoLineLabel(form.openAtLogin), loginSwitch_));

  if (form.offersLoginItems) {
    auto* holder = line(0);
    holder->layout()->addWidget(FormParts::button(QStringLiteral("Open Autostart Folder…"), [this] {
      state_.openLoginItems();
      sync();
    }));
    static_cast<QHBoxLayout*>(holder->layout())->addStretch(1);
    section->addRow(holder);
  }

  // Reset first, so a section without the row leaves no pointer to the previous section's switch,
  // which is about to be deleted.
  shortStatusSwitch_ = nullptr;
  if (const std::optional<TwoLineText>& shortStatus = form.shortStatus) {
    shortStatusSwitch_ = new ToggleSwitch(ContentText::text(shortStatus->title));
    shortStatusSwitch_->setChecked(state_.shortStatus());
    connect(shortStatusSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
      state_.setShortStatus(on);
      sync();
    });
    section->addRow(FormParts::row(FormParts::twoLineLabel(*shortStatus), shortStatusSwitch_));
  }
  return section;
}

QWidget* SettingsScreen::agentSection() {
  const SettingsForm::Agents& form = form_.agents;
  auto* section = new FormSection(std::nullopt);

  if (form.choices.empty()) {
    // Cleared, so sync skips the picker when there are no agents.
    agentPicker_ = nullptr;
    section->addRow(FormParts::row(FormParts::twoLineLabel(form.agent), secondaryValue(SettingsTexts::noAgentValue)));
  } else {
    agentPicker_ = new QComboBox;
    agentPicker_->setAccessibleName(QStringLiteral("Agent"));
    agentPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& [id, name] : form.choices) {
      agentPicker_->addItem(name, id);
    }
    agentPicker_->setCurrentIndex(agentPicker_->findData(state_.agentID()));
    // The lambda captures this picker, not agentPicker_, so it reads the combo box whose signal
    // fired.
    QComboBox* picker = agentPicker_;
    // activated fires only on a user choice, so the setCurrentIndex calls in this screen never
    // reach state_.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
      state_.setAgentID(picker->itemData(index).toString());
      sync();
    });
    section->addRow(FormParts::row(FormParts::twoLineLabel(form.agent), agentPicker_));
  }

  section->addRow(FormParts::row(FormParts::twoLineLabel(form.instructions),
                                 FormParts::button(QStringLiteral(SYSTEM_WORD_SHOW_IN_FOLDER), [this] {
                                   state_.revealAgentFolder();
                                   sync();
                                 })));

  const SettingsForm::CommandLine& commandLine = form.commandLine;
  // With a manual command the row becomes a label stacked over a selectable command instead of a
  // label with a button.
  if (commandLine.manual) {
    auto* stack = column(6);
    stack->layout()->addWidget(FormParts::twoLineLabel(commandLine.label));
    stack->layout()->addWidget(FormParts::selectableText(ContentText::text(*commandLine.manual), FormParts::codeFont(12)));
    section->addRow(stack);
  } else {
    // A none button leaves trailing null when it is passed to FormParts::row.
    QWidget* trailing = nullptr;
    if (commandLine.button == SettingsForm::CommandLine::Button::install) {
      trailing = FormParts::button(QStringLiteral("Install"), [this] {
        state_.installCommandLine();
        sync();
      });
    } else if (commandLine.button == SettingsForm::CommandLine::Button::remove) {
      trailing = FormParts::button(QStringLiteral("Remove"), [this] {
        state_.removeCommandLine();
        sync();
      });
    }
    section->addRow(FormParts::row(FormParts::twoLineLabel(commandLine.label), trailing));
  }

  for (const SettingsForm::Guide& guide : form.guides) {
    QWidget* trailing = nullptr;
    // The id is copied, so the callbacks hold their own string rather than a reference into form_.
    const std::string id = guide.id;
    switch (guide.trailing) {
      case SettingsForm::Guide::Trailing::remove:
        trailing = FormParts::button(QStringLiteral("Remove"), [this, id] {
          state_.removeGuide(id);
          sync();
        });
        break;
      case SettingsForm::Guide::Trailing::install:
        trailing = FormParts::button(QStringLiteral("Install…"), [this, id] {
          // The guide is looked up again in the current controls at click time; if it is gone,
          // nothing is previewed and only sync runs.
          const auto& guides = state_.controls().recording.guides;
          const auto found = std::find_if(guides.begin(), guides.end(),
                                          [&id](const RecordingSettings::GuideRow& row) { return row.id == id; });
          if (found != guides.end()) {
            state_.previewGuide(*found);
          }
          sync();
        });
        break;
      case SettingsForm::Guide::Trailing::notQuillmeres:
        trailing = secondaryValue("Not Quillmere's");
        break;
    }
    section->addRow(FormParts::row(FormParts::twoLineLabel(guide.label), trailing));
  }
  return section;
}

QWidget* SettingsScreen::databaseSection() {
  // Without database facts a hidden placeholder keeps the slot, so replace always has a widget to
  // swap; replace leaves it hidden because it was hidden explicitly.
  if (!form_.database) {
    auto* absent = new QWidget;
    absent->hide();
    return absent;
  }
  const SettingsForm::Database& form = *form_.database;
  auto* section = new FormSection(QStringLiteral("Database"));
  for (const LabeledValue& fact : form.rows) {
    auto* trailing = column(2);
    trailing->layout()->addWidget(
        FormParts::selectableText(ContentText::text(fact.value), FormParts::systemFont(13), Qt::AlignTrailing));
    if (fact.note) {
      auto* note = ContentText::label(*fact.note, TextStyle::regular11, Palette::secondaryLabel());
      note->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
      trailing->layout()->addWidget(note);
    }
    auto* row = line(12);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // Aligned to the top, so the label stays level with the value's first line when a note adds a
    // second.
    layout->addWidget(ContentText::label(fact.label, TextStyle::regular13), 0, Qt::AlignTop);
    // Stretch 1 gives the value column all the spare width.
    layout->addWidget(trailing, 1);
    section->addRow(row);
  }
  if (form.newerSchema) {
    auto* stack = column(8);
    stack->layout()->addWidget(ContentText::label(*form.newerSchema, TextStyle::regular12, Palette::label()));
    auto* buttons = line(8);
    buttons->layout()->addWidget(FormParts::button(QStringLiteral("Download Latest Quillmere"), [this] {
      state_.downloadUpdate();
      sync();
    }));
    QPushButton* setAside = FormParts::button(QStringLiteral("Start a New Database…"), [this] {
      state_.askToSetDatabaseAside();
      sync();
    });
    FocusHandOver::markDestructive(*setAside);
    buttons->layout()->addWidget(setAside);
    static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
    stack->layout()->addWidget(buttons);
    section->addRow(stack);
  }
  return section;
}

// Not stored: the live view text is fixed, so sync never has to replace this section.
QWidget* SettingsScreen::liveSection() const {
  auto* section = new FormSection(QStringLiteral("Live view"));
  section->addRow(
      new TextLabel(QString::fromUtf8(SettingsTexts::liveView), TextStyle::regular12, Palette::secondaryLabel()));
  return section;
}

QWidget* SettingsScreen::uninstallSection() {
  auto* section = new FormSection(std::nullopt);
  QPushButton* uninstall = FormParts::button(QStringLiteral("Uninstall Quillmere…"), [this] {
    state_.askToUninstall();
    sync();
  });
  FocusHandOver::markDestructive(*uninstall);
  section->addRow(
      FormParts::row(FormParts::twoLineLabel({SettingsTexts::uninstallTitle, SettingsTexts::uninstallDetail}), uninstall));
  if (const std::optional<std::string>& error = form_.uninstall.error) {
    section->addRow(ContentText::label(*error, TextStyle::regular12, Palette::red()));
  }
  return section;
}

QDialog* SettingsScreen::openSheet(QWidget* view, const QString& title, std::function<void()> cancel) {
  // Parented to the screen and window-modal, the sheet blocks only this window while it is open.
  auto* sheet = new QDialog(this);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setWindowTitle(title);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  // SetFixedSize makes the sheet take the view's size and keep it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(view);
  // Escape and the window's close button reject the sheet: that is Cancel.
  connect(sheet, &QDialog::rejected, this, [this, cancel = std::move(cancel)] {
    cancel();
    sync();
  });
  // open shows the sheet without a nested event loop, so its callbacks run from the main loop.
  sheet->open();
  return sheet;
}

void SettingsScreen::closeSheet(QDialog*& sheet) {
  QDialog* closing = std::exchange(sheet, nullptr);
  // Disconnecting first ensures that none of this screen's handlers run for a sheet that is closed
  // because of the state rather than by the person.
  disconnect(closing, nullptr, this, nullptr);
  closing->hide();
  // deleteLater, since the sheet's own button callback may be what led here.
  closing->deleteLater();
}

void SettingsScreen::syncPresentations() {
  // The sheet opens once per request: while guideSheet_ is set, a repeated sync leaves it as it
  // is.
  if (state_.guideToInstall() && guideSheet_ == nullptr) {
    // Copied, so the preview keeps its guide even if state_ changes afterwards.
    const RecordingSettings::GuideRow guide = *state_.guideToInstall();
    auto* preview = new GuidePreview(
        guide, AgentGuideFile::content,
        [this] {
          state_.installPreviewedGuide();
          sync();
        },
        [this] {
          state_.cancelGuidePreview();
          sync();
        });
    guideSheet_ = openSheet(preview, GuidePreview::title(guide), [this] { state_.cancelGuidePreview(); });
  } else if (!state_.guideToInstall() && guideSheet_ != nullptr) {
    closeSheet(guideSheet_);
  }

  if (state_.confirmsUninstall() && uninstallSheet_ == nullptr) {
    auto* confirmation = new UninstallConfirmation(
        state_.controls().recording.uninstall,
        Binding<bool>{[this] { return state_.deletesData(); }, [this](bool on) { state_.setDeletesData(on); }},
        [this] {
          state_.confirmUninstall();
          sync();
        },
        [this] {
          state_.cancelUninstall();
          sync();
        });
    uninstallSheet_ = openSheet(confirmation, QStringLiteral("Uninstall Quillmere?"), [this] { state_.cancelUninstall(); });
  } else if (!state_.confirmsUninstall() && uninstallSheet_ != nullptr) {
    closeSheet(uninstallSheet_);
  } else if (uninstallSheet_ != nullptr) {
    // The open sheet follows what an uninstall would do now.
    if (auto* confirmation = uninstallSheet_->findChild<UninstallConfirmation*>()) {
      confirmation->setPlan(state_.controls().recording.uninstall);
    }
  }

  if (state_.confirmsSetAside() && setAsideDialog_ == nullptr) {
    const RecordingSettings& recording = state_.controls().recording;
    setAsideDialog_ = NewDatabaseConfirmation::make(this, recording.state.canRecord(), recording.terminalRecords);
    QMessageBox* dialog = setAsideDialog_;
    // finished fires however the box closes, so every close ends in confirm or cancel and then
    // sync.
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
      // Only the confirm button counts as yes; any other button or a dismissal cancels.
      if (dialog->clickedButton() == NewDatabaseConfirmation::confirmButton(*dialog)) {
        state_.confirmSetAside();
      } else {
        state_.cancelSetAside();
      }
      sync();
    });
    dialog->open();
  } else if (!state_.confirmsSetAside() && setAsideDialog_ != nullptr) {
    // The same teardown as closeSheet, for the message box that is kept in its own pointer.
    QMessageBox* closing = std::exchange(setAsideDialog_, nullptr);
    disconnect(closing, nullptr, this, nullptr);
    closing->hide();
    closing->deleteLater();
  }
}
