#pragma once

class QWidget;

// Where the keyboard focus goes when a part of a form is built anew under it:
// to the control that stands where the person acted, never to a control that
// destroys something. The focus stays in place instead of jumping to the next
// control of the window (and scrolling the page to it).
namespace FocusHandOver {

// Marks a control whose press removes or destroys something: it takes the
// focus only from the person (a click, Tab), never by itself.
void markDestructive(QWidget& control);
bool isDestructive(const QWidget& control);

// When the focus is inside `old`, gives it to the counterpart in `fresh`: the
// control at the same place among the controls that take the focus (Install
// becomes Remove where it stood), else the nearest one before it; a
// destructive control is skipped. Without any, `fresh` itself holds the
// focus. Call it with `fresh` in place and before `old` is hidden.
void handOver(QWidget& old, QWidget& fresh);

}  // namespace FocusHandOver
