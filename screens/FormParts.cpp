/*
 * Builders for the settings form's parts: fonts, two-line labels, rows that pair a label with a
 * control, buttons, selectable text, and FormSection. FormSection stacks rows inside a rounded
 * box, with dividers between them. The row padding, the divider's inset and the header's indent
 * share rowHorizontal, so the texts, lines and header line up.
 */
#include "screens/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/DesignColor.h"
#include "design/TextLabel.h"
#include "design/TextStyle.h"
#include "screens/ContentText.h"
#include "screens/SettingsForm.h"

namespace {

constexpr double boxRadius = 10;
constexpr int rowVertical = 9;
// The horizontal padding inside each row, which is also the divider's inset on both sides and the
// section header's indent.
constexpr int rowHorizontal = 12;

// The box behind a section's rows.
class RowBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The box is antialiased, filled with the card colour and outlined with a 1-pixel separator line
  // along the same rounded path.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
    painter.fillPath(shape, Palette::windowCard().color());
    painter.setPen(QPen(Palette::separator().color(), 1));
    painter.drawPath(shape);
  }
};

// The hairline between two rows, inset from both sides.
class Divider : public QWidget {
 public:
  // One pixel high, while its width follows the section.
  explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // For example, on a divider 400 wide the line runs from x 12 for 376 pixels.
    painter.fillRect(QRect(rowHorizontal, 0, width() - 2 * rowHorizontal, 1), Palette::separator().color());
  }
};

}  // namespace

namespace FormParts {

// Starts from the TextStyle font at weight 400 and then sets the requested weight, so the argument
// decides the weight.
QFont systemFont(double pixelSize, QFont::Weight weight) {
  QFont font = TextStyle{pixelSize, 400, false, 0, 0}.font();
  font.setWeight(weight);
  return font;
}

// The named family comes first, and the monospace style hint picks a fixed-pitch fallback where
// that family is absent. The pixel size is truncated: 12.5 becomes 12.
QFont codeFont(double pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(int(pixelSize));
  return font;
}

QWidget* twoLineLabel(const TwoLineText& text) {
  auto* label = new QWidget;
  auto* column = new QVBoxLayout(label);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(ContentText::label(text.title, TextStyle::regular13, Palette::label()));
  // The detail line is added only when present, so a single-line label has no empty second line.
  if (text.detail) {
    column->addWidget(ContentText::label(*text.detail, TextStyle::regular11, Palette::secondaryLabel()));
  }
  return label;
}

// The label takes stretch 1, so it absorbs spare width. The trailing control keeps its size at the
// end, vertically centred.
QWidget* row(QWidget* label, QWidget* trailing) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(label, 1);
  if (trailing != nullptr) {
    layout->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignTrailing);
  }
  return line;
}

QPushButton* button(const QString& title, std::function<void()> action) {
  auto* pushButton = new QPushButton(title);
  // With auto-default off, the button does not become a dialog's default when it takes the focus.
  pushButton->setAutoDefault(false);
  pushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The button is the connection's context, so the connection ends when the button is destroyed.
  QObject::connect(pushButton, &QPushButton::clicked, pushButton, [action = std::move(action)] { action(); });
  return pushButton;
}

// Plain text format keeps markup-like characters from being read as rich text. Vertical centring
// is always added to the given alignment.
QLabel* selectableText(const QString& text, const QFont& font, Qt::Alignment alignment) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setWordWrap(true);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setFont(font);
  return label;
}

}  // namespace FormParts

FormSection::FormSection(const std::optional<QString>& header, QWidget* parent)
    : QWidget(parent), box_(new RowBox), rows_(new QVBoxLayout(box_)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // The header is indented by the row padding, so it lines up with the rows' texts inside the box.
  if (header) {
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(rowHorizontal, 0, 0, 0);
    indent->addWidget(new TextLabel(*header, TextStyle::semibold13, Palette::label()));
    column->addLayout(indent);
  }
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  column->addWidget(box_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FormSection::addRow(QWidget* row) {
  // A divider goes only between rows, never above the first one.
  if (rowCount_ > 0) {
    rows_->addWidget(new Divider);
  }
  // A holder pads the row, as painted texts draw over their whole rectangle.
  auto* holder = new QWidget;
  auto* padding = new QVBoxLayout(holder);
  padding->setContentsMargins(rowHorizontal, rowVertical, rowHorizontal, rowVertical);
  padding->addWidget(row);
  rows_->addWidget(holder);
  ++rowCount_;
}
