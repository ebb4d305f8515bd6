// The preview window's layout and its text.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "tests/ui/UiFixture.h"
#include "ui/preview_window/PreviewWindow.h"

namespace velmaro::test {
namespace {

// Shows the preview window for real and checks its layout, its decoding of matrix bytes and its
// two ways of drawing. At small zoom each digit is a coloured square of CellSize pixels; a
// CellSize of 0 means that the digits themselves are drawn. Tests fill the window before showing
// it, since the first showing picks the cell size, and wait for exposure before they grab pixels
// or send input.
TEST(PreviewWindowTest, LayoutFollowsTheDesign) {
  PreviewWindow window;
  EXPECT_EQ(window.windowTitle(), "Предпросмотр");
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(336, 173));
  const QPoint offset = window.frameGeometry().center() - window.screen()->availableGeometry().center();
  // Two pixels of slack, both axes added together, cover the rounding of centres when sizes are
  // odd or even.
  EXPECT_LE(offset.manhattanLength(), 2);

  QPlainTextEdit* memo = window.matrixView;
  EXPECT_EQ(memo->geometry(), window.rect());
  window.resize(500, 300);  // sizeable, and the text box follows
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->geometry(), window.rect());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->font().family(), "Microsoft Sans Serif");
  EXPECT_TRUE(memo->font().bold());
  // The tiny font goes with drawing cells as squares; zooming into digits raises it.
  EXPECT_EQ(memo->font().pixelSize(), 1);
}

TEST(PreviewWindowTest, ShowsMatrixBytesAsWindows1251Lines) {
  PreviewWindow window;
  window.SetMatrixText("101\r\n010\r\n\xC0\xFF\r\n");
  // Each CR LF pair becomes one line break, and the bytes C0 and FF become the first and last
  // letters of the Russian alphabet.
  EXPECT_EQ(window.matrixView->toPlainText(), QString::fromUtf8("101\n010\nАя\n"));
  // Three line ends make four blocks, the last of them empty.
  EXPECT_EQ(window.matrixView->document()->blockCount(), 4);
  window.SetMatrixText("1");
  EXPECT_EQ(window.matrixView->toPlainText(), "1") << "the next preview replaces earlier edits";
}

// Builds the text row by row, with 1 where the function says dark. Every row ends in CR LF, the
// last one included.
std::string Matrix(int width, int height, const std::function<bool(int x, int y)>& dark) {
  std::string text;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) text += dark(x, y) ? '1' : '0';
    text += "\r\n";
  }
  return text;
}

// At its first showing the preview shows the picture: each cell a square, dark exactly where a digit
// other than "0" stands.
TEST(PreviewWindowTest, ShowsTheMatrixAsItsPicture) {
  struct Case {
    int width, height;
    std::function<bool(int, int)> dark;
  };
  const Case cases[] = {
      {8, 6, [](int x, int) { return x < 4; }},
      {200, 100, [](int x, int y) { return (x / 10 + y / 10) % 2 == 1; }},  // a kart-sized checkerboard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    PreviewWindow window;
    window.SetMatrixText(Matrix(c.width, c.height, c.dark));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A size of 0 would mean digits instead of squares, and the sampling below would have nothing
    // to measure.
    const int side = window.matrixView->CellSize();
    ASSERT_GE(side, 1);
    EXPECT_EQ(window.matrixView->horizontalScrollBar()->maximum(), 0) << "the whole matrix fits";
    const QImage shown = window.matrixView->viewport()->grab().toImage();
    // Mismatches are counted and checked once, so a broken drawing gives one failure and not up to
    // 20000.
    int wrong = 0;
    // Samples the middle of each square, away from its edges. With a side of 4, cell 3 is read at
    // 3 * 4 + 2 = 14; with a side of 1 the offset is 0 and the cell is its only pixel.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        wrong += (qGray(shown.pixel(x * side + side / 2, y * side + side / 2)) < 128) != c.dark(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PreviewWindowTest, ZoomGrowsTheCellsIntoReadableDigitsAndBack) {
  PreviewWindow window;
  window.SetMatrixText(Matrix(200, 100, [](int x, int) { return x % 2 == 0; }));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ui::MatrixView* memo = window.matrixView;
  EXPECT_EQ(memo->CellSize(), 1);
  int side = memo->CellSize();
  // Each step must enlarge the squares until the size drops to 0, which marks the change to digits
  // and ends the loop. That is why the comparison is skipped for 0.
  while (memo->CellSize() != 0) {
    QTest::keyClick(memo, Qt::Key_Plus, Qt::ControlModifier);
    if (memo->CellSize() != 0) {
      EXPECT_GT(memo->CellSize(), side);
    }
    side = memo->CellSize();
  }
  EXPECT_GE(memo->font().pixelSize(), 8) << "digits a person can read";
  const int readable = memo->font().pixelSize();
  // An angle of 120 is one notch of an ordinary wheel; with Control held it zooms by one more
  // step.
  QWheelEvent wheel(QPointF(10, 10), memo->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(memo->viewport(), &wheel);
  EXPECT_GT(memo->font().pixelSize(), readable);
  // Two steps back undo the wheel notch and the change to digits, which lands on the largest
  // square size, the last in the table.
  for (int i = 0; i < 2; ++i) QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(memo->CellSize(), ui::MatrixView::kCellSizes[std::size(ui::MatrixView::kCellSizes) - 1]);
  EXPECT_EQ(memo->font().pixelSize(), 1);
  // Each of the 100 rows counts 200 digits and one line break, so zooming has neither added nor
  // lost text.
  EXPECT_EQ(memo->toPlainText().size(), 201 * 100);
}

// A click on a cell puts the cursor before it, and typing edits the text there.
TEST(PreviewWindowTest, TheCellsStayEditable) {
  PreviewWindow window;
  window.SetMatrixText(Matrix(8, 6, [](int, int) { return false; }));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const int side = window.matrixView->CellSize();
  ASSERT_GT(side, 1);
  // Aims at the left edge of column 3, halfway down row 2, so the cursor lands in front of that
  // digit.
  QTest::mouseClick(window.matrixView->viewport(), Qt::LeftButton, {}, QPoint(3 * side, 2 * side + side / 2));
  QTest::keyClicks(window.matrixView, "1");
  // Typing inserts the 1 and Delete removes the old 0 behind it, so the row keeps its eight
  // digits.
  QTest::keyClick(window.matrixView, Qt::Key_Delete);
  EXPECT_EQ(window.matrixView->document()->findBlockByNumber(2).text(), "00010000");
  QCoreApplication::processEvents();
  const QImage shown = window.matrixView->viewport()->grab().toImage();
  // Reads the middle of the edited cell, which was light before because the whole matrix was
  // zeros.
  EXPECT_LT(qGray(shown.pixel(3 * side + side / 2, 2 * side + side / 2)), 128) << "the edit shows";
}

}  // namespace
}  // namespace velmaro::test
