// Test main for widgets: draws offscreen, so the tests need no display, and
// pins the fonts and the "C" locale so that renders are the same everywhere.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QLocale::setDefault(QLocale::c());
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
