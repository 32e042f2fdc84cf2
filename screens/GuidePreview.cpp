/*
 * Builds the confirmation sheet shown before an agent guide file is written. Two static helpers
 * word the title and the explanation from the guide row. The constructor stacks them over a
 * fixed-height box that scrolls the file's whole text, then a Cancel and Install pair at the
 * trailing edge. The text box is transparent, so the rounded box painted beneath it supplies the
 * card colour. The sheet's width is fixed, and its size hint reports the height its layout needs
 * at that width.
 */
#include "screens/GuidePreview.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/DesignColor.h"
#include "design/TextLabel.h"
#include "design/TextStyle.h"
#include "screens/ContentText.h"
#include "screens/FormParts.h"
#include "base/SystemWords.h"

namespace {

// The rounded box in the card colour that the file's text scrolls in.
class PreviewBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Corner radius 6 on the widget's whole rectangle; antialiasing keeps the curved corners
    // smooth.
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, Palette::card().color());
  }
};

}  // namespace

QString GuidePreview::title(const RecordingSettings::GuideRow& guide) {
  return QStringLiteral("Install the agent guide for %1?").arg(QString::fromStdString(guide.agentName));
}

QString GuidePreview::explanation(const RecordingSettings::GuideRow& guide) {
  const QString agent = QString::fromStdString(guide.agentName);
  return QStringLiteral("Quillmere writes this file to ") + QString::fromStdString(guide.path) + QStringLiteral(". ") +
         agent +
         QStringLiteral(" reads it when a question is about this " SYSTEM_WORD_COMPUTER
                        "'s performance or battery. Settings can remove "
                        "it again.");
}

GuidePreview::GuidePreview(const RecordingSettings::GuideRow& guide, const std::string& text,
                           std::function<void()> install, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent) {
  // Fixed so the wrapped labels always measure against the same width that sizeHint uses.
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  column->addWidget(ContentText::label(title(guide).toStdString(), TextStyle::semibold13, Palette::label()));
  column->addWidget(ContentText::label(explanation(guide).toStdString(), TextStyle::regular12, Palette::secondaryLabel()));

  auto* box = new PreviewBox;
  box->setFixedHeight(boxHeight);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  textBox_ = new QPlainTextEdit(QString::fromStdString(text));
  textBox_->setReadOnly(true);
  // Read-only yet selectable by mouse and keyboard, so the reader can copy from the file but not
  // change it.
  textBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  textBox_->setFrameShape(QFrame::NoFrame);
  textBox_->setFont(FormParts::codeFont(11));
  textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textBox_->document()->setDocumentMargin(8);
  // Both this and the transparent style sheet are needed so the card colour of the box shows
  // through; otherwise the editor paints its own background over the rounded shape.
  textBox_->viewport()->setAutoFillBackground(false);
  textBox_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  textBox_->setAccessibleName(QStringLiteral("Guide file"));
  boxLayout->addWidget(textBox_);
  column->addWidget(box);

  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the trailing edge.
  buttons->addStretch(1);
  cancelButton_ = FormParts::button(QStringLiteral("Cancel"), std::move(cancel));
  installButton_ = FormParts::button(QStringLiteral("Install"), std::move(install));
  installButton_->setDefault(true);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(installButton_);
  column->addLayout(buttons);
}

// Height for the fixed width, because the title and explanation grow taller as they wrap.
QSize GuidePreview::sizeHint() const { return {sheetWidth, layout()->totalHeightForWidth(sheetWidth)}; }
