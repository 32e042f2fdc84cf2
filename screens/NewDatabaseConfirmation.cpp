/*
 * Builds the window-modal dialog that asks before the current database is set aside, choosing its
 * informative text from the two recording flags; confirmButton finds the confirming button again
 * by its object name.
 */
#include "screens/NewDatabaseConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace NewDatabaseConfirmation {

QMessageBox* make(QWidget* parent, bool collectorCanRecord, bool terminalRecords) {
  auto* box = new QMessageBox(parent);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QString::fromUtf8(title));
  box->setText(QString::fromUtf8(title));
  // collectorCanRecord wins: (true, any) gives `message`, (false, true) gives
  // `messageWithTerminal`, (false, false) gives `messageWithoutCollector`.
  box->setInformativeText(QString::fromUtf8(collectorCanRecord ? message
                                            : terminalRecords  ? messageWithTerminal
                                                               : messageWithoutCollector));
  QPushButton* confirm = box->addButton(QString::fromUtf8(confirmTitle), QMessageBox::AcceptRole);
  // confirmButton looks the button up by this name, so the two must stay the same.
  confirm->setObjectName(QStringLiteral("confirm"));
  box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(confirm);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

QPushButton* confirmButton(const QMessageBox& box) { return box.findChild<QPushButton*>(QStringLiteral("confirm")); }

}  // namespace NewDatabaseConfirmation
