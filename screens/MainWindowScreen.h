#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/foundations/program/AppSection.h"
#include "design/Binding.h"
#include "design/SegmentedTabs.h"

class QAbstractButton;
class QVBoxLayout;

// The main window's frame: a toolbar with the section picker in its centre
// and, at its trailing end, the selected section's accessory, a fixed space
// and the Settings button; below it the section's content at the full width
// and height, all on the under-page background. It holds no state: the
// selected section is the binding's, and the accessory and the content are
// whatever the callbacks give for it.
class MainWindowScreen : public QWidget {
  Q_OBJECT

 public:
  // A view for a section; the frame takes ownership. Null means nothing.
  using SectionView = std::function<QWidget*(AppSection)>;

  static constexpr QSize minimumContentSize{680, 480};
  static constexpr int toolbarHeight = 52;
  // Between the accessory and the Settings button.
  static constexpr int toolbarSpacer = 8;

  MainWindowScreen(Binding<AppSection> section, std::function<void()> openSettings, SectionView accessory,
                   SectionView content, QWidget* parent = nullptr);
  ~MainWindowScreen() override;

  // Shows the binding's section again, with a fresh accessory and content;
  // the owner calls it whenever the section or what the callbacks give has
  // changed outside the frame.
  void refresh();

  AppSection shownSection() const { return shown_; }
  SegmentedTabsControl* picker() const { return tabs_->control(); }
  QAbstractButton* settingsButton() const { return settings_; }
  // What the callbacks gave for the shown section; null for nothing.
  QWidget* accessory() const { return accessory_; }
  QWidget* content() const { return content_; }
  QWidget* toolbar() const { return toolbar_; }
  QWidget* contentArea() const { return contentArea_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showSection(AppSection section);

  Binding<AppSection> section_;
  SectionView accessoryFor_;
  SectionView contentFor_;
  std::unique_ptr<SegmentedTabs<AppSection>> tabs_;
  QWidget* toolbar_;
  QWidget* accessorySlot_;
  QAbstractButton* settings_;
  QWidget* contentArea_;
  QVBoxLayout* contentLayout_;
  QPointer<QWidget> accessory_;
  QPointer<QWidget> content_;
  AppSection shown_;
};
