// "Применить": the working picture resampled to the size typed in the settings window.
#include <sys/resource.h>
#include <unistd.h>

#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <fstream>

#include "core/Errors.h"
#include "tests/ui/settings_window/SettingsFixture.h"
#include "widgets/SpinEdit.h"

namespace velmaro::test {
namespace {

// A picture whose pixel (x, y) tells its column and row: red = x mod 256, green = y mod 256,
// blue = (x / 256) * 16 + y / 256.
Bitmap Coordinates(int width, int height) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, MakeColor(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
  return b;
}
int ColumnOf(TColor c) { return RedOf(c) + (BlueOf(c) >> 4) * 256; }
int RowOf(TColor c) { return GreenOf(c) + (BlueOf(c) & 15) * 256; }

TColor Grey(int level) { return MakeColor(level, level, level); }

class ResamplingTest : public SettingsTest {
 protected:
  // Reaches a field with the keyboard, wherever the focus was left at the last opening.
  static void Enter(QWidget* field) {
    field->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), field);
  }
  // Opens the window on `picture`, types `text` into the width field (or the height field), sets the blur
  // level and clicks "Применить". Returns the working picture.
  const Bitmap& Apply(const Bitmap& picture, const QString& text, int blur = 3, bool inHeight = false) {
    LoadPicture(picture);
    Open([&] {
      form_->blurSlider->setValue(blur);
      Enter(inHeight ? form_->heightField : form_->widthField);
      Type(text);
      QTest::mouseClick(form_->applyButton, Qt::LeftButton);
      EXPECT_FALSE(form_->isVisible());
    });
    EXPECT_EQ(form_->result(), 1);
    return mainWindow->workingPicture->picture().Get();
  }
};

TEST_F(ResamplingTest, ReductionAveragesBlocksWithOutsideSamplesCountedWhite) {
  const struct {
    int blur;
    int inside, edge, corner;
  } cases[] = {{2, 0, 0, 0}, {3, 0, 85, 142}, {4, 0, 128, 191}};  // 765/9; 1275/9; 2040/16 to even
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blur);
    TearDown();
    SetUp();
    const Bitmap& r = Apply(Filled(640, 480, kBlack), "320", c.blur);
    ASSERT_EQ(r.Width(), 320);
    ASSERT_EQ(r.Height(), 240);
    EXPECT_EQ(r.Format(), PixelFormat::pf24bit);
    EXPECT_EQ(r.Pixel(0, 0), Grey(c.inside));
    EXPECT_EQ(r.Pixel(318, 238), Grey(c.inside));
    EXPECT_EQ(r.Pixel(319, 100), Grey(c.edge));
    EXPECT_EQ(r.Pixel(100, 239), Grey(c.edge));
    EXPECT_EQ(r.Pixel(319, 239), Grey(c.corner));
    // The scratch picture holds the picture as it was.
    const Bitmap& scratch = mainWindow->scratchPicture->picture().Get();
    EXPECT_EQ(scratch.Width(), 640);
    EXPECT_EQ(scratch.Pixel(639, 479), kBlack);
  }
}

TEST_F(ResamplingTest, ReductionStepsByTheExtendedPrecisionStep) {
  // 42 -> 2: the step is 20, not 21; the block of (1, 1) starts at (20, 20).
  const Bitmap& small = Apply(Coordinates(42, 42), "2");
  ASSERT_EQ(small.Width(), 2);
  ASSERT_EQ(small.Height(), 2);
  EXPECT_EQ(small.Pixel(0, 0), MakeColor(1, 1, 0));
  EXPECT_EQ(small.Pixel(1, 1), MakeColor(21, 21, 0));

  // 640 -> 400: step 1, the top-left part, each pixel the mean of the block starting there.
  TearDown();
  SetUp();
  const Bitmap& part = Apply(Coordinates(640, 480), "400", 2);
  ASSERT_EQ(part.Width(), 400);
  ASSERT_EQ(part.Height(), 300);
  EXPECT_EQ(part.Pixel(10, 7), MakeColor(10, 8, 0));  // (10 + 11) / 2 = 10.5 -> 10; (7 + 8) / 2 -> 8
  EXPECT_EQ(part.Pixel(399, 299), MakeColor(144, 44, 1 * 16 + 1));  // columns 399, 400; rows 299, 300
}

TEST_F(ResamplingTest, ReductionKeepsTheColourTable) {
  Bitmap black(640, 480, PixelFormat::pf1bit, {kBlack, kWhite});
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) black.SetPixel(x, y, kBlack);
  const Bitmap& r = Apply(black, "320");
  EXPECT_EQ(r.Format(), PixelFormat::pf1bit);
  EXPECT_EQ(r.ColorTable(), (std::vector<TColor>{kBlack, kWhite}));
  EXPECT_EQ(r.Pixel(319, 0), kBlack);    // 85 is nearer black
  EXPECT_EQ(r.Pixel(319, 239), kWhite);  // 142 nearer white
}

TEST_F(ResamplingTest, EnlargementWritesFourByFourBlocksTheLastOneWinning) {
  const struct {
    int size;
    const char* typed;
    std::vector<int> columns;  // from the first new column; -1 white
  } cases[] = {
      {100, "200", {0, 0, 1, 1, 2, 2, 3, 3}},
      {300, "400", {0, 1, 2, 3, 3, 4, 5, 6, 6, 7}},  // h just below 4/3
      {100, "450", {0, 0, 0, 0, 1, 1, 1, 1, -1, 2, 2, 2, 2, 3, 3, 3, 3, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TearDown();
    SetUp();
    const Bitmap& r = Apply(Coordinates(c.size, c.size), c.typed);
    const int side = QString(c.typed).toInt();
    ASSERT_EQ(r.Width(), side);
    ASSERT_EQ(r.Height(), side);
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const int x = static_cast<int>(i);
      const TColor top = r.Pixel(x, 0), left = r.Pixel(0, x);
      if (c.columns[i] < 0) {
        EXPECT_EQ(top, kWhite) << x;
        EXPECT_EQ(left, kWhite) << x;
      } else {
        EXPECT_EQ(ColumnOf(top), c.columns[i]) << x;
        EXPECT_EQ(RowOf(left), c.columns[i]) << x;
      }
    }
  }
  // The right edge of 300 -> 400, and every ninth column and row of 100 -> 450 white, 50 of each.
  TearDown();
  SetUp();
  const Bitmap& third = Apply(Coordinates(300, 300), "400");
  const int lastColumns[] = {297, 297, 298, 299, 299};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ColumnOf(third.Pixel(395 + i, 0)), lastColumns[i]);
  TearDown();
  SetUp();
  const Bitmap& nine = Apply(Filled(100, 100, kBlack), "450");
  int whiteColumns = 0;
  for (int x = 0; x < 450; ++x) {
    const bool white = x % 9 == 8;
    whiteColumns += white;
    EXPECT_EQ(nine.Pixel(x, 1), white ? kWhite : kBlack) << x;
    EXPECT_EQ(nine.Pixel(1, x), white ? kWhite : kBlack) << x;
  }
  EXPECT_EQ(whiteColumns, 50);
}

TEST_F(ResamplingTest, OneSideShrinkingGoesThroughTheEnlargement) {
  // 1000 x 1 to width 500 (the height stays at its minimum 1): h = 0.5, the last writer wins.
  const Bitmap& narrow = Apply(Coordinates(1000, 1), "500");
  ASSERT_EQ(narrow.Width(), 500);
  ASSERT_EQ(narrow.Height(), 1);
  for (int x : {0, 1, 250, 498}) EXPECT_EQ(ColumnOf(narrow.Pixel(x, 0)), 2 * x + 1) << x;
  // 1 x 1000 to height 500: h = 1, the top rows.
  TearDown();
  SetUp();
  const Bitmap& low = Apply(Coordinates(1, 1000), "500", 3, /*inHeight=*/true);
  ASSERT_EQ(low.Width(), 1);
  ASSERT_EQ(low.Height(), 500);
  for (int y : {0, 1, 255, 256, 499}) EXPECT_EQ(RowOf(low.Pixel(0, y)), y) << y;
}

TEST_F(ResamplingTest, UnchangedSizesChangeNothingAndTheWindowStillCloses) {
  const Bitmap picture = Coordinates(64, 48);
  LoadPicture(picture);
  mainWindow->SetStatusText("Матрица готова.");
  Open([&] {
    Type("64");
    QTest::mouseClick(form_->applyButton, Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(form_->isEnabled());  // until the next opening
  });
  EXPECT_TRUE(mainWindow->workingPicture->picture().Get().SharesPixelsWith(picture));
  EXPECT_TRUE(mainWindow->scratchPicture->picture().HoldsNothing());
  EXPECT_EQ(mainWindow->StatusText(), "");
  Open([&] { EXPECT_TRUE(form_->isEnabled()); });
}

TEST_F(ResamplingTest, WorkPumpsOncePerRowWhileTheWindowIsDisabledAndCannotBeClosed) {
  // A zero timer ticks once at every pump.
  const struct {
    int width, height;
    const char* typed;
    int rows;  // new rows for a reduction, source rows for an enlargement
  } cases[] = {{200, 100, "50", 25}, {40, 30, "80", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    int ticks = 0;
    bool enabledDuringWork = false, closedDuringWork = false;
    QTimer pumpWatch;
    pumpWatch.setInterval(0);
    QObject::connect(&pumpWatch, &QTimer::timeout, [&] {
      ++ticks;
      enabledDuringWork |= form_->isEnabled();
      form_->close();  // the close box of the disabled window
      closedDuringWork |= !form_->isVisible();
    });
    LoadPicture(Coordinates(c.width, c.height));
    Open([&] {
      Enter(form_->widthField);
      Type(c.typed);
      pumpWatch.start();
      QTest::mouseClick(form_->applyButton, Qt::LeftButton);
      pumpWatch.stop();
    });
    EXPECT_GE(ticks, c.rows);
    EXPECT_LE(ticks, c.rows + 1);
    EXPECT_FALSE(enabledDuringWork);
    EXPECT_FALSE(closedDuringWork);
  }
}

std::int64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

TEST_F(ResamplingTest, APictureThatCannotBeAllocatedEndsInTheErrorBoxAndTheWindowCloses) {
  LoadPicture(Filled(16, 9, kBlack));
  mainWindow->SetStatusText("Матрица готова.");
  Open([&] {
    Type("16000");  // 16000 x 9000: 432 MB, far beyond what the limit leaves
    ASSERT_EQ(form_->heightField->Text(), "9000");
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(AddressSpaceInUse() + (std::int64_t{128} << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    QTest::mouseClick(form_->applyButton, Qt::LeftButton);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(form_->isVisible());
  });
  ASSERT_EQ(dialogs.appErrors.size(), 1u);
  EXPECT_EQ(dialogs.appErrors[0], QString::fromUtf8(texts::kOutOfMemory) + ".");
  EXPECT_EQ(mainWindow->StatusText(), "");
  const Bitmap& kept = mainWindow->workingPicture->picture().Get();
  EXPECT_EQ(kept.Width(), 16);
  EXPECT_EQ(kept.Pixel(15, 8), kBlack);
  // Still usable: the next opening works on the same picture.
  const Bitmap& doubled = Apply(mainWindow->workingPicture->picture().Get(), "32");
  EXPECT_EQ(doubled.Width(), 32);
  EXPECT_EQ(doubled.Height(), 18);
}

}  // namespace
}  // namespace velmaro::test
