#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;
struct TwoLineText;

// The pieces the Settings form and its sheets are built from.
namespace FormParts {

// A title in the default font over an optional 11 px detail in the secondary
// colour that wraps onto as many lines as it needs.
QWidget* twoLineLabel(const TwoLineText& text);

// A label at the leading edge and a control at the trailing edge, centred.
QWidget* row(QWidget* label, QWidget* trailing);

// A standard push button that calls `action` once per click. Its title is a
// fixed text.
QPushButton* button(const QString& title, std::function<void()> action);

// Text that the reader can select and copy, wrapping, shown exactly as given.
QLabel* selectableText(const QString& text, const QFont& font, Qt::Alignment alignment = Qt::AlignLeading);

// The monospaced font for commands and file contents.
QFont codeFont(double pixelSize);

// A font of the app's family at a pixel size and weight.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace FormParts

// One group of a grouped form: an optional header above a rounded box whose
// rows are divided by hairlines.
class FormSection : public QWidget {
  Q_OBJECT

 public:
  explicit FormSection(const std::optional<QString>& header, QWidget* parent = nullptr);

  void addRow(QWidget* row);
  int rowCount() const { return rowCount_; }

 private:
  QWidget* box_;
  QVBoxLayout* rows_;
  int rowCount_ = 0;
};
