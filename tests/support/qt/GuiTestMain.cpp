// Test main for widgets: draws offscreen, so the tests need no display, and
// pins the fonts, the style and the "C" locale so that renders are the same
// everywhere. Colours start in the light appearance until a test picks another.
// A test that drew a symbol name the symbol table lacks fails.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>

#include "design/RenderLook.h"
#include "design/Symbols.h"

namespace {

// Listeners hear a test's end in reverse order, so this one, added after the
// printer, fails the test before its result is printed.
class UnknownSymbolCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { Symbols::takeUnknownNames(); }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& name : Symbols::takeUnknownNames()) {
      ADD_FAILURE() << "drew the symbol \"" << name << "\", which the symbol table lacks";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QLocale::setDefault(QLocale::c());
  QApplication application(argc, argv);
  RenderLook::pin();
  testing::UnitTest::GetInstance()->listeners().Append(new UnknownSymbolCheck);
  return RUN_ALL_TESTS();
}
