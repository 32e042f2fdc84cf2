#pragma once

#include <QLayout>

#include <vector>

// A row of children `spacing` apart that goes on in a new line, `spacing`
// below, where the next child would pass the width it is given; children
// keep their ideal size. Its ideal width holds every child in one line, its
// smallest the widest child, and its height follows from its width.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* owner, int spacing);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the children in `rect` (only measures when `place` is false) and
  // returns the height they take.
  int arrange(const QRect& rect, bool place) const;

  std::vector<QLayoutItem*> items_;
};
