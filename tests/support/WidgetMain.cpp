// main() of the widget tests: one QApplication, with the font configuration, font, style and translation that
// start-up installs.
#include <gtest/gtest.h>

#include <QApplication>

#include "widgets/Application.h"
#include "widgets/Style.h"

namespace {

class WidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    velmaro::ui::InstallPlatformStyle();
    velmaro::ui::InstallApplicationFont();
    velmaro::ui::InstallQtTranslation();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The build lists the tests with no display at hand; listing needs no application.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  velmaro::ui::LoadFontConfiguration();
  QApplication app(argc, argv);
  ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);
  return RUN_ALL_TESTS();
}
