/*
 * Lays out the expanded "Evidence and details" of a finding as a column of blocks: an untitled
 * facts table, then Evidence, Related apps, Recorded processes (a table, or a note while they are
 * read), Status history and Reproduce, each of these only when its content has entries. Two local
 * lambdas build the blocks and tables and record what they made in blockTitles_, tables_,
 * processesNote_, history_ and reproduce_, in the order shown. Everything is built once in the
 * constructor from the content passed in.
 */
#include "screens/FindingFacts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"

namespace {

// The text size of every table cell and listed line.
const TextStyle cellStyle{12};

// The command of a Reproduce entry on its rounded under-page fill.
class CommandBox : public QWidget {
 public:
  explicit CommandBox(QLabel* command) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    RowLayout::column(this, 0, QMargins(8, 8, 8, 8))->addWidget(command);
  }

 protected:
  // Fills the whole widget as a rectangle with corners of radius 8; the 8 px margins keep the
  // command clear of the rounding.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, Palette::underPage().color());
  }
};

// The size is truncated to whole pixels: 11 gives 11 px, 11.7 would also give 11.
QFont monospaced(double size) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(int(size));
  return font;
}

}  // namespace

FindingFacts::FindingFacts(const FindingDetailContent& content, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(this, 14);

  // A block: its title (when it has one) over its content, 6 apart.
  auto block = [&](const std::string& title) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    column->addLayout(stack);
    blockTitles_.push_back(title);
    if (!title.empty()) {
      TextLabel* heading = ContentText::label(title, TextStyle{12, 600}, Palette::label());
      heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      stack->addWidget(heading);
    }
    return stack;
  };
  auto table = [&](const std::string& title, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::string>& headings = {}) {
    QVBoxLayout* stack = block(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    grid->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    stack->addLayout(grid);
    Table made{title, {}, {}};
    for (size_t cell = 0; cell < headings.size(); ++cell) {
      TextLabel* heading = ContentText::label(headings[cell], TextStyle{11, 600}, Palette::secondaryLabel());
      grid->addWidget(heading, 0, int(cell), Qt::AlignTop);
      made.headings.push_back(heading);
    }
    // Headings take row 0 and push the data down one row; without headings the data starts at row
    // 0.
    const int firstRow = headings.empty() ? 0 : 1;
    for (size_t row = 0; row < rows.size(); ++row) {
      std::vector<QLabel*> cells;
      for (size_t cell = 0; cell < rows[row].size(); ++cell) {
        // The first cell of each row reads as its label, in the secondary colour; the others in
        // the label colour.
        QLabel* label = ContentText::selectableLabel(rows[row][cell], cellStyle,
                                                     cell == 0 ? Palette::secondaryLabel() : Palette::label());
        // The cell's whole width: a wrapping text laid out narrower than
        // its column would need more lines than the row gives it.
        grid->addWidget(label, firstRow + int(row), int(cell), Qt::AlignTop);
        cells.push_back(label);
      }
      made.rows.push_back(std::move(cells));
    }
    // The last column takes what is left, so the others keep their width.
    if (!rows.empty()) {
      // The stretch column comes from the first row's cell count; with the three-cell Evidence
      // rows, column 2 stretches.
      grid->setColumnStretch(int(rows.front().size()) - 1, 1);
    }
    tables_.push_back(std::move(made));
  };

  std::vector<std::vector<std::string>> facts;
  for (const LabeledValue& fact : content.facts) {
    facts.push_back({fact.label, fact.value});
  }
  // The facts table has no title and is made even when there are no facts.
  table("", facts);

  if (!content.evidence.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const FindingDetail::Value& value : content.evidence) {
      rows.push_back({value.label, value.value, value.threshold});
    }
    table("Evidence", rows);
  }
  if (!content.relatedApps.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const FindingDetail::RelatedApp& app : content.relatedApps) {
      // A missing share becomes an empty cell, so each row keeps four columns.
      rows.push_back({app.name, app.role, app.value, app.share.value_or("")});
    }
    table("Related apps", rows);
  }
  if (!content.processes.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const FindingDetail::Process& process : content.processes) {
      rows.push_back({process.name, process.pids, process.cpuTime, process.written, process.peakMemory});
    }
    table("Recorded processes", rows, {"Process", "PIDs", "CPU time", "Written", "Peak memory"});
  } else if (content.processesNote) {
    // Where the processes come once read.
    QVBoxLayout* stack = block("Recorded processes");
    processesNote_ = ContentText::selectableLabel(*content.processesNote, cellStyle, Palette::secondaryLabel());
    stack->addWidget(processesNote_);
  }
  if (!content.history.empty()) {
    // Each history line is its own selectable label, in the order the content gives them.
    QVBoxLayout* stack = block("Status history");
    for (const std::string& line : content.history) {
      QLabel* label = ContentText::selectableLabel(line, cellStyle, Palette::secondaryLabel());
      stack->addWidget(label);
      history_.push_back(label);
    }
  }
  if (!content.queries.empty()) {
    QVBoxLayout* stack = block("Reproduce");
    for (const FindingDetail::Query& query : content.queries) {
      auto* entry = new QVBoxLayout;
      entry->setSpacing(4);
      stack->addLayout(entry);
      QLabel* purpose = ContentText::selectableLabel(query.purpose, cellStyle, Palette::secondaryLabel());
      QLabel* command = ContentText::selectableLabel(query.command, cellStyle, Palette::label());
      command->setFont(monospaced(11));
      entry->addWidget(purpose);
      entry->addWidget(new CommandBox(command));
      // Each entry is kept as its purpose and command labels, in the order of the queries.
      reproduce_.emplace_back(purpose, command);
    }
  }
}
