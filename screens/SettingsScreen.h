#pragma once

#include <QWidget>

#include "screens/SettingsControls.h"
#include "screens/SettingsForm.h"
#include "screens/SettingsScreenState.h"
#include "ui/features/settings/SettingsContent.h"

class QComboBox;
class QDialog;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class ToggleSwitch;

// The Settings window's content: a grouped form of six sections (the
// collector, open at login and the short status, the agent and its files,
// the database, the live view, uninstall) with the guide preview and the
// uninstall confirmation as window-modal sheets and the new-database
// confirmation as a dialog. It keeps only its own state (SettingsScreenState);
// every change leaves through the controls' callbacks. The host hands it new
// values with setInputs() each time it renders; a section is rebuilt only
// when what it shows changed.
class SettingsScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int formWidth = 560;
  static constexpr int minimumFormHeight = 460;

  SettingsScreen(SettingsContent content, SettingsControls controls, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  void setInputs(SettingsContent content, SettingsControls controls);

  const SettingsScreenState& state() const { return state_; }
  const SettingsForm& form() const { return form_; }

  // The open sheet or dialog, else none.
  QDialog* guidePreviewSheet() const { return guideSheet_; }
  QDialog* uninstallSheet() const { return uninstallSheet_; }
  QMessageBox* newDatabaseDialog() const { return setAsideDialog_; }

  QSize sizeHint() const override;

 private:
  // Brings every section, switch and presentation in line with the inputs
  // and the state.
  void sync();
  QWidget* collectorSection();
  QWidget* loginSection();
  QWidget* agentSection();
  QWidget* databaseSection();
  QWidget* liveSection() const;
  QWidget* uninstallSection();
  void replace(QWidget*& slot, QWidget* fresh);
  void syncPresentations();
  QDialog* openSheet(QWidget* view, const QString& title, std::function<void()> cancel);
  void closeSheet(QDialog*& sheet);

  SettingsContent content_;
  SettingsScreenState state_;
  SettingsForm form_;
  QScrollArea* scroll_;
  QWidget* page_;
  QVBoxLayout* sections_;
  QWidget* collector_ = nullptr;
  QWidget* login_ = nullptr;
  QWidget* agents_ = nullptr;
  QWidget* database_ = nullptr;
  QWidget* uninstall_ = nullptr;
  ToggleSwitch* loginSwitch_ = nullptr;
  ToggleSwitch* shortStatusSwitch_ = nullptr;
  QComboBox* agentPicker_ = nullptr;
  QDialog* guideSheet_ = nullptr;
  QDialog* uninstallSheet_ = nullptr;
  QMessageBox* setAsideDialog_ = nullptr;
};
