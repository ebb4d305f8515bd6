// On a screen of two device pixels per logical pixel a picture box samples the picture at device pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/Bitmap.h"
#include "widgets/PictureBox.h"

namespace velmaro::test {
namespace {

TEST(PictureBoxHiDpiTest, SamplesAtDevicePixels) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  // 512 columns of alternating black and white into a box 256 logical pixels wide: each device pixel shows
  // one column; sampled at logical pixels every sample would hit the white ones.
  Bitmap stripes(512, 4, PixelFormat::pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 512; ++x) stripes.SetPixel(x, y, x % 2 ? kWhite : kBlack);
  ui::PictureBox box;
  box.resize(256, 192);
  box.picture().Assign(stripes);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage shown = box.grab().toImage();
  ASSERT_EQ(shown.width(), 512);
  int wrong = 0;
  for (int x = 0; x < 512; ++x) wrong += qGray(shown.pixel(x, 100)) != (x % 2 ? 255 : 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace velmaro::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
