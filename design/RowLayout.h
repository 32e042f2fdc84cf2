#pragma once

#include <QBoxLayout>
#include <QMargins>

// Small helpers for the rows' box layouts.
namespace RowLayout {

// A row of children `spacing` apart inside the margins.
QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins = {});
QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {});

// `child` inside padding of its own, in a frame that takes the width it gets.
QWidget* padded(QWidget* child, const QMargins& margins);

// A flexible space of at least `minimum` (besides the layout's spacing on
// each side) that takes the room left over, so the children before it keep
// their ideal width while there is room.
void addSpacer(QBoxLayout& layout, int minimum);

// Puts `replacement` in the place of `old` in its layout and shows it; the
// old widget is hidden and deleted once the current event is over, since it
// may be in the middle of its own (a click that led here).
void replaceLater(QLayout& layout, QWidget* old, QWidget* replacement);

}  // namespace RowLayout
