#include "app/shell/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

std::shared_ptr<ClipboardPasteboard> ClipboardPasteboard::general() {
  static const std::shared_ptr<ClipboardPasteboard> clipboard = std::make_shared<ClipboardPasteboard>();
  return clipboard;
}

void ClipboardPasteboard::setText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Whatever other forms the clipboard held go too, not only its text.
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}
