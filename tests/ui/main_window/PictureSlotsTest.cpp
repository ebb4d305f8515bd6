// The picture slots' boxes and the keep-copy / restore-copy buttons.
#include <QElapsedTimer>
#include <QGroupBox>
#include <QToolButton>

#include "tests/ui/UiFixture.h"

namespace velmaro::test {
namespace {

using PictureSlotsTest = FormTest;

// Checks how the working picture and its copy exchange bitmaps, and how a slot draws what it
// holds. The keep button copies from the working slot and the restore button copies back; both
// share pixels until one side is written to. The drawing tests grab the widget and read single
// points, forcing a redraw or running the event loop first, because changes are not painted at
// once.
TEST_F(PictureSlotsTest, KeepingACopySharesPixelsUntilEitherSideChanges) {
  form->workingPicture->picture().Assign(Filled(3, 2, MakeColor(10, 20, 30)));
  form->keepCopyButton->click();
  const Bitmap& copy = form->copyPicture->picture().Get();
  EXPECT_TRUE(copy.SharesPixelsWith(form->workingPicture->picture().Get()))
      << "a copy costs nothing until a change";

  // Writing to shared pixels must first give this side its own, or the copy would turn black as
  // well.
  form->workingPicture->picture().Get().SetPixel(0, 0, kBlack);  // as a conversion would
  EXPECT_EQ(form->copyPicture->picture().Get().Pixel(0, 0), MakeColor(10, 20, 30));
  form->restoreCopyButton->click();
  EXPECT_EQ(form->workingPicture->picture().Get().Pixel(0, 0), MakeColor(10, 20, 30))
      << "the colour picture is back";

  // After the restore both sides share again, so the same separation is checked with the write on
  // the copy's side.
  form->copyPicture->picture().Get().SetPixel(1, 1, kWhite);
  EXPECT_EQ(form->workingPicture->picture().Get().Pixel(1, 1), MakeColor(10, 20, 30));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form->StatusText(), "");
}

TEST_F(PictureSlotsTest, CopyingAnEmptySlotEmptiesTheOther) {
  form->workingPicture->picture().Assign(Filled(2, 2, kBlack));
  form->restoreCopyButton->click();  // the copy holds nothing
  EXPECT_TRUE(form->workingPicture->picture().HoldsNothing());
  EXPECT_TRUE(form->ImageIsEmpty());

  form->copyPicture->picture().Assign(Filled(2, 2, kBlack));
  form->keepCopyButton->click();  // the working picture is a 0 x 0 bitmap now
  // Holding nothing and being empty are different states: a slot with a 0 by 0 bitmap holds
  // something, yet has no pixels.
  EXPECT_FALSE(form->copyPicture->picture().HoldsNothing());
  EXPECT_TRUE(form->copyPicture->picture().Get().IsEmpty());

  form->workingPicture->picture().Assign(Filled(1, 1, kBlack));
  EXPECT_FALSE(form->ImageIsEmpty()) << "a 1 x 1 black picture is not empty";
}

TEST_F(PictureSlotsTest, AnEmptySlotShowsOnlyTheGroupsBackground) {
  const QImage empty = form->workingPicture->grab().toImage();
  const QColor background = form->originalBox->palette().color(QPalette::Window);
  EXPECT_EQ(empty.pixelColor(128, 96), background);

  form->workingPicture->picture().Assign(Filled(3, 3, kBlack));
  form->workingPicture->RedrawNow();
  EXPECT_EQ(form->workingPicture->grab().toImage().pixelColor(128, 96), QColor(Qt::black));
}

TEST_F(PictureSlotsTest, ChangesAreCoalescedAndTheLastOneIsAlwaysDrawn) {
  ui::PictureBox* box = form->workingPicture;
  box->picture().Assign(Filled(8, 8, kWhite));
  box->RedrawNow();
  // Counted after the forced redraw, so that the paint of the white picture is not charged to the
  // loop.
  const int before = box->PaintCount();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 200; ++i) {
    box->picture().Get().SetPixel(i % 8, 0, kBlack);
    box->Changed();
    // Gives paints a chance to run after each change; without it, few paints would prove nothing
    // about the limit.
    QCoreApplication::processEvents();
  }
  // If the loop lasts three whole intervals, its 200 changes may cause at most 2 + 3 = 5 paints.
  const qint64 elapsed = clock.elapsed();
  // A paint at most once per interval, plus the first one.
  EXPECT_LE(box->PaintCount() - before, 2 + elapsed / ui::PictureBox::kRedrawIntervalMs);
  // The last change reaches the screen without further calls.
  box->picture().Get().SetPixel(7, 7, kBlack);
  box->Changed();
  const int afterLast = box->PaintCount();
  // Waiting runs the event loop, so a delayed redraw can fire without another call to Changed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->PaintCount() > afterLast; }, 2000));
  // With the 8 by 8 picture stretched over 256 by 192, this point lies in cell 7, 7: 255 / 32 and
  // 191 / 24 both round down to 7.
  EXPECT_EQ(box->grab().toImage().pixelColor(255, 191), QColor(Qt::black));
}

}  // namespace
}  // namespace velmaro::test
