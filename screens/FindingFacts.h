#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "ui/features/findings/FindingsScreenPresentation.h"

class QLabel;
class TextLabel;

// The tables of a finding's "Evidence and details": the facts always, then
// Evidence, Related apps, Recorded processes, Status history and Reproduce,
// each only when it has entries. Every cell can be selected and copied.
class FindingFacts : public QWidget {
  Q_OBJECT

 public:
  explicit FindingFacts(const FindingDetailContent& content, QWidget* parent = nullptr);

  // The cells of each table row, in order, for the facts (no title) and the
  // titled tables, by title.
  struct Table {
    std::string title;
    // The column headings over the rows, where the table has them.
    std::vector<TextLabel*> headings;
    std::vector<std::vector<QLabel*>> rows;
  };
  const std::vector<Table>& tables() const { return tables_; }
  // The titles of the blocks shown, in order; the facts block has none.
  const std::vector<std::string>& blockTitles() const { return blockTitles_; }
  const std::vector<QLabel*>& historyLines() const { return history_; }
  // What stands under "Recorded processes" while they are read, or when they
  // cannot be; null otherwise.
  QLabel* processesNote() const { return processesNote_; }
  // Each query's purpose and command.
  const std::vector<std::pair<QLabel*, QLabel*>>& reproduce() const { return reproduce_; }

 private:
  std::vector<Table> tables_;
  std::vector<std::string> blockTitles_;
  std::vector<QLabel*> history_;
  QLabel* processesNote_ = nullptr;
  std::vector<std::pair<QLabel*, QLabel*>> reproduce_;
};
