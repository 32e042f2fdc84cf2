/*
 * Builds the button that opens a prompt in an agent: a plain pill when there is one choice, or a
 * split button whose menu lists every choice when there are several. primaryAgentChoice picks the
 * preferred agent by id, else the first, and each choice's id reaches the caller's open callback.
 * AgentMenuButton paints its own capsule, label, divider and chevron, while MenuArrowStyle fixes
 * the arrow part's width so the style's press areas match what is painted. OpenInAgentButton holds
 * whichever inner button it made and takes that button's size.
 */
#include "design/AgentButton.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionToolButton>

#include <cmath>

#include "design/Buttons.h"
#include "design/PlainText.h"
#include "design/Symbols.h"

namespace AgentButtonText {

QString title(const QString& name) { return QStringLiteral("Open in %1 \u2197").arg(name); }

QString menuItem(const QString& name) { return QStringLiteral("Open in %1").arg(name); }

// The menu sentence is added only for the split button, when there is more than one choice.
QString help(const QString& name, bool hasMenu) {
  QString text = QStringLiteral("Opens %1 with the prompt filled in; you send it").arg(name);
  if (hasMenu) {
    text += QStringLiteral(". The menu has the other agents.");
  }
  return text;
}

}  // namespace AgentButtonText

// The first choice whose id matches wins, even among duplicates; failing that, the first choice;
// nullopt only for an empty list.
std::optional<AgentButtonChoice> primaryAgentChoice(const std::vector<AgentButtonChoice>& choices,
                                                    const QString& preferredID) {
  for (const AgentButtonChoice& choice : choices) {
    if (choice.id == preferredID) {
      return choice;
    }
  }
  if (choices.empty()) {
    return std::nullopt;
  }
  return choices.front();
}

// An absolute path is used only if it names an existing file. Any other nonempty string is looked
// up as a theme icon name, and an empty or absent one gives a null icon.
QIcon agentIcon(const std::optional<QString>& icon) {
  if (!icon || icon->isEmpty()) {
    return {};
  }
  if (QDir::isAbsolutePath(*icon)) {
    return QFileInfo(*icon).isFile() ? QIcon(*icon) : QIcon();
  }
  return QIcon::fromTheme(*icon);
}

namespace {

// The arrow part's width beside the label's trailing padding.
constexpr int menuArrowWidth = 22;

// Gives the arrow part its width: the button draws it, the style places it
// and tells which presses open the menu.
class MenuArrowStyle : public QProxyStyle {
 public:
  // PM_MenuButtonIndicator sets the menu part's width in the tool button's layout, so menuArea and
  // the presses that open the menu match menuArrowWidth.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_MenuButtonIndicator) {
      return menuArrowWidth;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

AgentMenuButton::AgentMenuButton(const QString& title, double height, QWidget* parent)
    : QToolButton(parent), title_(title), height_(height) {
  setText(PlainText::forMnemonicText(title));
  setFont(PillLabel::textStyle(height).font());
  setPopupMode(QToolButton::MenuButtonPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Parented to the button so it is deleted with it, since setStyle does not take ownership.
  auto* arrowStyle = new MenuArrowStyle;
  arrowStyle->setParent(this);
  setStyle(arrowStyle);
}

QRect AgentMenuButton::menuArea() const {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
}

// Padding on both sides of the title's advance plus the arrow width, rounded up: padding 12 and
// text 80.3 give ceil(12 + 80.3 + 12 + 22) = 127. The height is the pill height rounded up.
QSize AgentMenuButton::sizeHint() const {
  const FlatPillStyle style{PillRole::primary, height_};
  const double text = QFontMetricsF(PillLabel::textStyle(height_).font()).horizontalAdvance(title_);
  return {int(std::ceil(style.horizontalPadding() + text + style.horizontalPadding() + menuArrowWidth)),
          int(std::ceil(height_))};
}

void AgentMenuButton::paintEvent(QPaintEvent*) {
  const FlatPillStyle style{PillRole::primary, height_};
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A disabled button draws at 0.4 opacity; an enabled one uses the pill's pressed or resting
  // opacity.
  painter.setOpacity(isEnabled() ? FlatPillStyle::opacity(isDown()) : 0.4);
  // The capsule is centred vertically when the widget is taller than the pill height.
  const QRectF capsule(0, (height() - height_) / 2, width(), height_);
  drawCapsule(painter, capsule, style.fill().color());

  const QColor ink = style.labelColor().color();
  const QRect arrow = menuArea();
  // The label stops at the arrow part's left edge; when the style gives no menu area it runs to
  // the capsule's end.
  const double labelEnd = arrow.isValid() ? arrow.left() : capsule.right();
  painter.setPen(ink);
  painter.setFont(PillLabel::textStyle(height_).font());
  painter.drawText(QRectF(style.horizontalPadding(), capsule.top(), labelEnd - style.horizontalPadding(),
                          capsule.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  if (arrow.isValid()) {
    QColor divider = ink;
    divider.setAlphaF(0.35f);
    painter.setPen(QPen(divider, 1));
    // The half-pixel offset lands the 1-pixel divider on whole pixels; it stops 6 pixels short of
    // the capsule's top and bottom.
    painter.drawLine(QPointF(arrow.left() + 0.5, capsule.top() + 6), QPointF(arrow.left() + 0.5, capsule.bottom() - 6));
    // Clear of the capsule's round end.
    Symbols::draw(painter, QRectF(arrow).adjusted(0, 0, -4, 0), "chevron.down", 14, ink);
  }
}

// With no choices the widget hides itself and makes no inner button, so sizeHint gives 0×0 and
// menu() gives nullptr.
OpenInAgentButton::OpenInAgentButton(std::vector<AgentButtonChoice> choices, const QString& preferredID, double height,
                                     std::function<void(const QString&)> open, QWidget* parent)
    : QWidget(parent), choices_(std::move(choices)), preferredID_(preferredID) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const std::optional<AgentButtonChoice> primary = primaryChoice();
  if (!primary) {
    setVisible(false);
    return;
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Each action captures its own id; a null open callback makes the click do nothing.
  auto openID = [open](const QString& id) {
    return [open, id] {
      if (open) {
        open(id);
      }
    };
  };
  const bool hasMenu = choices_.size() > 1;
  const QString help = PlainText::forToolTip(AgentButtonText::help(primary->name, hasMenu));
  if (!hasMenu) {
    pill_ = new PillButton(AgentButtonText::title(primary->name), PillRole::primary, height, false, openID(primary->id));
    pill_->setToolTip(help);
    row->addWidget(pill_);
    return;
  }
  menuButton_ = new AgentMenuButton(AgentButtonText::title(primary->name), height);
  menuButton_->setToolTip(help);
  // Clicking the main part opens the primary agent; the menu lists every choice, the primary
  // included.
  connect(menuButton_, &QToolButton::clicked, this, openID(primary->id));
  // Parented to the menu button so it is deleted with it, since setMenu does not take ownership.
  auto* menu = new QMenu(menuButton_);
  for (const AgentButtonChoice& choice : choices_) {
    QAction* action = menu->addAction(agentIcon(choice.icon), PlainText::forMnemonicText(AgentButtonText::menuItem(choice.name)));
    connect(action, &QAction::triggered, this, openID(choice.id));
  }
  menuButton_->setMenu(menu);
  row->addWidget(menuButton_);
}

QMenu* OpenInAgentButton::menu() const { return menuButton_ != nullptr ? menuButton_->menu() : nullptr; }

// Takes the hint of whichever inner button exists; with neither it is 0×0.
QSize OpenInAgentButton::sizeHint() const {
  if (pill_ != nullptr) {
    return pill_->sizeHint();
  }
  if (menuButton_ != nullptr) {
    return menuButton_->sizeHint();
  }
  return {0, 0};
}
