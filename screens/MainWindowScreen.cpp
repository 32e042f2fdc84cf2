/*
 * Lays out the main window as a custom toolbar row above a content area that fills the rest. The
 * segmented tabs write the selected section into the shared binding. Their picked signal then
 * calls showSection, which swaps in the accessory and the content view the two callbacks build for
 * that section, and places the toolbar's children again. refresh runs the same replacement on
 * demand, even when the section is unchanged.
 */
#include "screens/MainWindowScreen.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <vector>

#include "design/Symbols.h"

namespace {

// A borderless toolbar button showing one symbol, with a soft highlight while
// hovered or pressed.
class ToolbarSymbolButton : public QAbstractButton {
 public:
  static constexpr int side = 28;

  explicit ToolbarSymbolButton(std::string symbol, QWidget* parent = nullptr)
      : QAbstractButton(parent), symbol_(std::move(symbol)) {
    // Needed so that entering and leaving the button repaints it for the hover highlight.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Full strength while pressed, 0.6 while hovered, and no highlight otherwise.
    const double highlight = isDown() ? 1.0 : (underMouse() ? 0.6 : 0);
    if (highlight > 0) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 7, 7);
      painter.fillPath(shape, Palette::trackOnGlass().color(highlight));
    }
    Symbols::draw(painter, QRectF(rect()), symbol_, 16, Palette::secondaryLabel().color(), FontWeight::medium);
  }

 private:
  std::string symbol_;
};

// The toolbar's row: the picker centred on the whole width, the trailing
// group against the trailing edge.
class Toolbar : public QWidget {
 public:
  static constexpr int trailingMargin = 12;

  Toolbar(QWidget* picker, QWidget* trailing) : picker_(picker), trailing_(trailing) {
    // The children are placed by hand in arrange, not by a layout, so the picker is centred on the
    // whole width whatever the trailing group's size.
    picker_->setParent(this);
    trailing_->setParent(this);
    setFixedHeight(MainWindowScreen::toolbarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    // Reserves the trailing group's width and margin on both sides, so the centred picker cannot
    // overlap it. Example: a 300 px picker and an 80 px group ask for 300 + 2 × 92 = 484.
    return {picker_->sizeHint().width() + 2 * (trailing_->sizeHint().width() + trailingMargin),
            MainWindowScreen::toolbarHeight};
  }
  QSize minimumSizeHint() const override { return {0, MainWindowScreen::toolbarHeight}; }

  void arrange() {
    const QSize trailing = trailing_->sizeHint();
    trailing_->setGeometry(width() - trailingMargin - trailing.width(), (height() - trailing.height()) / 2,
                           trailing.width(), trailing.height());
    const QSize picker = picker_->sizeHint();
    picker_->setGeometry((width() - picker.width()) / 2, (height() - picker.height()) / 2, picker.width(),
                         picker.height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(); }
  bool event(QEvent* event) override {
    // With no layout manager, a child's changed size hint arrives only as a layout request, so the
    // children are placed again here.
    if (event->type() == QEvent::LayoutRequest) {
      arrange();
    }
    return QWidget::event(event);
  }

 private:
  QWidget* picker_;
  QWidget* trailing_;
};

std::vector<SegmentedTabs<AppSection>::Item> sectionItems() {
  std::vector<SegmentedTabs<AppSection>::Item> items;
  for (const AppSection section : AppSections::all) {
    const std::string_view title = AppSections::title(section);
    // The title's size is passed explicitly because a string_view need not end in a null.
    items.push_back({section, QString::fromUtf8(title.data(), qsizetype(title.size()))});
  }
  return items;
}

}  // namespace

MainWindowScreen::MainWindowScreen(Binding<AppSection> section, std::function<void()> openSettings,
                                   SectionView accessory, SectionView content, QWidget* parent)
    : QWidget(parent),
      section_(std::move(section)),
      accessoryFor_(std::move(accessory)),
      contentFor_(std::move(content)),
      tabs_(std::make_unique<SegmentedTabs<AppSection>>(sectionItems(), section_)),
      shown_(section_.get()) {
  SegmentedTabsControl* picker = tabs_->control();
  picker->setAccessibleName(QStringLiteral("Section"));
  // After the tabs have written the binding.
  connect(picker, &SegmentedTabsControl::picked, this, [this] {
    // Rebuilding only on a real change keeps the current views when the picked section is already
    // the one shown.
    if (section_.get() != shown_) {
      showSection(section_.get());
    }
  });

  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(0);
  accessorySlot_ = new QWidget;
  auto* accessoryRow = new QHBoxLayout(accessorySlot_);
  accessoryRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->addWidget(accessorySlot_, 0, Qt::AlignVCenter);
  trailingRow->addSpacing(toolbarSpacer);
  settings_ = new ToolbarSymbolButton("gearshape");
  settings_->setToolTip(QStringLiteral("Settings"));
  settings_->setAccessibleName(QStringLiteral("Settings"));
  connect(settings_, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
    if (openSettings) {
      openSettings();
    }
  });
  trailingRow->addWidget(settings_, 0, Qt::AlignVCenter);
  toolbar_ = new Toolbar(picker, trailing);

  contentArea_ = new QWidget;
  contentArea_->setMinimumSize(minimumContentSize);
  contentArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  contentLayout_ = new QVBoxLayout(contentArea_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolbar_);
  column->addWidget(contentArea_, 1);
  // Builds the first section's views once the toolbar and the content area exist.
  showSection(shown_);
}

MainWindowScreen::~MainWindowScreen() = default;

void MainWindowScreen::refresh() {
  tabs_->update();
  // Called even when the section is unchanged, so both views are rebuilt from the callbacks.
  showSection(section_.get());
}

void MainWindowScreen::showSection(AppSection section) {
  shown_ = section;
  // The accessory is deleted at once; the QPointer is null if it is already gone, and deleting
  // null does nothing.
  delete accessory_;
  accessory_ = accessoryFor_ ? accessoryFor_(section) : nullptr;
  if (accessory_ != nullptr) {
    accessorySlot_->layout()->addWidget(accessory_);
    // An accessory its maker hid stays hidden until it shows itself.
    if (!accessory_->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
      accessory_->show();
    }
  }
  // An empty slot is hidden so that it takes no width in the trailing group.
  accessorySlot_->setVisible(accessory_ != nullptr);
  if (content_ != nullptr) {
    // A click inside the old section's view may be what changed the section:
    // the view goes once that event is over.
    contentLayout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = contentFor_ ? contentFor_(section) : nullptr;
  if (content_ != nullptr) {
    contentLayout_->addWidget(content_);
    content_->show();
  }
  // The new accessory may change the trailing group's width, so the toolbar's size hint is renewed
  // and its children are placed again.
  toolbar_->updateGeometry();
  static_cast<Toolbar*>(toolbar_)->arrange();
}

void MainWindowScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::underPage().color());
}
