// Test main for the app's models: a QCoreApplication exists for the whole run,
// so objects that post events or run work on worker threads find their event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
