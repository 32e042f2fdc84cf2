#include "screens/UninstallConfirmation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "design/DesignColor.h"
#include "design/Symbols.h"
#include "design/TextLabel.h"
#include "design/TextStyle.h"
#include "screens/ContentText.h"
#include "screens/FormParts.h"

namespace {

// The width the sheet's texts wrap at, inside its 20 of padding.
constexpr int textWidth = UninstallConfirmation::sheetWidth - 2 * 20;

// One line of the list: the minus symbol, then the text, which wraps.
QWidget* planLine(const std::string& text) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new SymbolView("minus.circle", 13, Palette::secondaryLabel()), 0, Qt::AlignTop);
  layout->addWidget(ContentText::label(text, TextStyle::regular12, Palette::label()), 1);
  return line;
}

}  // namespace

UninstallConfirmation::UninstallConfirmation(UninstallPlan plan, Binding<bool> deletesData,
                                             std::function<void()> uninstall, std::function<void()> cancel,
                                             QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), deletesData_(std::move(deletesData)), list_(new QVBoxLayout) {
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  column->addWidget(new TextLabel(QStringLiteral("Uninstall Quillmere?"), TextStyle::semibold13, Palette::label()));
  // The box comes before what it changes, so that ticking it never moves it;
  // the heading, the list and the closing note follow one another at the
  // layout's spacing, and the room the longer of their two forms needs stays
  // above the buttons, so that they do not move either.
  checkBox_ = new QCheckBox(ContentText::text(plan_.deleteDataTitle()));
  checkBox_->setFont(FormParts::systemFont(12));
  checkBox_->setChecked(deletesData_.get());
  connect(checkBox_, &QCheckBox::toggled, this, [this](bool on) {
    deletesData_.set(on);
    showPlan();
  });
  column->addWidget(checkBox_);

  listed_ = new QWidget;
  auto* listedColumn = new QVBoxLayout(listed_);
  listedColumn->setContentsMargins(0, 0, 0, 0);
  listedColumn->setSpacing(12);
  heading_ = new TextLabel(QString(), TextStyle::regular12, Palette::label());
  listedColumn->addWidget(heading_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(4);
  listedColumn->addLayout(list_);
  closingNote_ = new TextLabel(QString(), TextStyle::regular12, Palette::secondaryLabel());
  listedColumn->addWidget(closingNote_);
  listedColumn->addStretch(1);
  column->addWidget(listed_);

  // Neither button reacts to Return: Cancel answers Escape through the
  // sheet, and the destructive one only a click.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancelButton_ = FormParts::button(QStringLiteral("Cancel"), std::move(cancel));
  uninstallButton_ = FormParts::button(QStringLiteral("Uninstall"), std::move(uninstall));
  buttons->addWidget(cancelButton_);
  buttons->addWidget(uninstallButton_);
  column->addLayout(buttons);

  // What holds the database comes and goes while the sheet is open: its
  // texts stand under the buttons, so that the box and the buttons keep
  // their place under the pointer whatever it says.
  holderLine_ = ContentText::label(std::string(), TextStyle::regular12, Palette::label());
  column->addWidget(holderLine_);
  blockedNote_ = new TextLabel(QString(), TextStyle::regular12, Palette::secondaryLabel());
  column->addWidget(blockedNote_);
  showPlan();
}

void UninstallConfirmation::setPlan(UninstallPlan plan) {
  if (plan == plan_) {
    return;
  }
  plan_ = std::move(plan);
  showPlan();
}

void UninstallConfirmation::showList(bool deleting) {
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::optional<std::string> holder = plan_.holderLine(deleting);
  holderIndex_ = -1;
  for (const std::string& line : plan_.items(deleting)) {
    if (holder && line == *holder && holderIndex_ < 0) {
      holderIndex_ = list_->count();
      continue;
    }
    list_->addWidget(planLine(line));
  }
  const QString heading = ContentText::text(plan_.heading(deleting));
  heading_->setText(heading);
  heading_->setAccessibleName(heading);
  const QString note = ContentText::text(plan_.closingNote(deleting));
  closingNote_->setText(note);
  closingNote_->setAccessibleName(note);
}

void UninstallConfirmation::showPlan() {
  const bool deleting = deletesData_.get();
  // The other form first, only to measure it.
  showList(!deleting);
  const int otherHeight = listed_->layout()->totalHeightForWidth(textWidth);
  showList(deleting);
  listed_->setMinimumHeight(std::max(otherHeight, listed_->layout()->totalHeightForWidth(textWidth)));

  const std::optional<std::string> holder = plan_.holderLine(deleting);
  const QString holderText = holder ? ContentText::text(*holder) : QString();
  holderLine_->setText(holderText);
  holderLine_->setAccessibleName(holderText);
  holderLine_->setVisible(holder.has_value());
  const std::optional<std::string> blocked = plan_.blockedNote(deleting);
  const QString blockedText = blocked ? ContentText::text(*blocked) : QString();
  blockedNote_->setText(blockedText);
  blockedNote_->setAccessibleName(blockedText);
  blockedNote_->setVisible(blocked.has_value());
  uninstallButton_->setEnabled(!blocked);
  // The sheet fits its texts as they are now.
  updateGeometry();
}

QStringList UninstallConfirmation::lines() const {
  QStringList texts;
  for (int index = 0; index < list_->count(); ++index) {
    if (const auto* label = list_->itemAt(index)->widget()->findChild<TextLabel*>()) {
      texts.push_back(label->text());
    }
  }
  // The holder's line in its place among them.
  if (holderIndex_ >= 0) {
    texts.insert(holderIndex_, holderLine_->text());
  }
  return texts;
}

QString UninstallConfirmation::heading() const { return heading_->text(); }

QString UninstallConfirmation::closingNote() const { return closingNote_->text(); }

QString UninstallConfirmation::blockedNote() const { return blockedNote_->text(); }

QSize UninstallConfirmation::sizeHint() const { return {sheetWidth, layout()->totalHeightForWidth(sheetWidth)}; }
