#include <gtest/gtest.h>

#include <QApplication>

#include "platform/widgets/Application.h"
#include "platform/widgets/Style.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The widget tests see the windows as the program shows them.
  velmaro::ui::InstallPlatformStyle();
  velmaro::ui::InstallQtTranslation();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
