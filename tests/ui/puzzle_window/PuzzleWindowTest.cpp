// The puzzle window driven as a user drives it: mouse and keys on the grid, its buttons, and the questions
// it asks, with the verdict arriving from its worker thread.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTableWidget>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "imaging/GridImport.h"
#include "puzzle/AutoThreshold.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/ui/UiFixture.h"
#include "tests/ui/puzzle_window/HeldWorkers.h"
#include "ui/puzzle_window/ElidedLabel.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "ui/puzzle_window/Repairing.h"
#include "ui/settings_window/SettingsWindow.h"

namespace velmaro::test {
namespace {

using ui::PuzzleWindow;

// Queues a script for the puzzle dialog, opens that dialog from the main form's menu, and lets the
// script act on the window while it is up. Scripts send mouse and key events, wait until the
// workers are idle, and then compare the grid, the labels and the main form's matrix text. The
// dialogs recorder is shared with the form: answers have to be set before the question comes, and
// tests that loop over cases clear its records first. One test builds the window itself, because
// it must destroy it while workers are still held.
class PuzzleWindowTest : public FormTest {
 protected:
  // Opens the window on `matrix` through the menu and runs `script` in it.
  void Open(const std::string& matrix, std::function<void(PuzzleWindow&)> script) {
    form->matrixText.SetText(matrix);
    // The script has to be queued before the action is triggered, since it runs while the dialog
    // is up. An ASSERT that fails inside it returns from the lambda alone, so the test body goes
    // on; a flag set on the script's last line shows that it ran to the end.
    dialogs.modalScripts.push_back([script](QDialog& dialog) {
      auto& window = dynamic_cast<PuzzleWindow&>(dialog);
      // Clicks are aimed at cell positions, so the window must be on screen and its pending layout
      // events handled before the script asks for a cell's centre.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      QCoreApplication::processEvents();
      script(window);
    });
    form->puzzleAction->trigger();
  }
  // Both conditions are needed: while a check is running the label may still show the verdict of
  // the grid before the edit.
  static bool VerdictIs(PuzzleWindow& w, const QString& text) {
    return WaitUntil([&] { return !w.Working() && w.verdictLabel->text() == text; });
  }
  // The event goes to the viewport, because a scroll area takes its mouse input there and the cell
  // centres are in viewport coordinates.
  static void Click(PuzzleWindow& w, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w.View()->viewport(), button, {}, w.View()->CellCentre(row, column));
  }
};

const QString kSeveral = QStringLiteral("несколько решений");
const QString kGood = QStringLiteral("единственное решение, решается логикой");

TEST_F(PuzzleWindowTest, EditsUndoAndApplyWriteTheMatrixAsCreationDoes) {
  bool ran = false;
  // Any digit but "0" is a filled cell; the text has no final line break.
  Open("01\r\n20", [&](PuzzleWindow& w) {
    ASSERT_TRUE(VerdictIs(w, kSeveral));
    // Marks is a set of bits, so the one of interest is masked out. The other solution of 01/10 is
    // its mirror 10/01, which differs in all four cells, (0, 0) among them.
    EXPECT_NE(w.Model().Marks(0, 0) & ui::kMarkAmbiguous, 0) << "the cells a second solution differs in";
    EXPECT_TRUE(w.second_->isEnabled());
    // The grid starts as 01/10. Filling (0, 0) gives 11/10, filling (1, 1) gives 11/11, and the
    // right button empties (1, 0), leaving 11/01. Undo then takes back the last click alone.
    Click(w, 0, 0);
    Click(w, 1, 1);
    Click(w, 1, 0, Qt::RightButton);
    EXPECT_EQ(w.Model().MatrixText(), "11\r\n01\r\n");
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.Model().MatrixText(), "11\r\n11\r\n");
    EXPECT_TRUE(VerdictIs(w, kGood));
    EXPECT_FALSE(w.second_->isEnabled());
    // The form still holds the text exactly as typed, with its "2" and without a final line break;
    // applying replaces it with the normalised form.
    EXPECT_EQ(form->matrixText.Text(), "01\r\n20") << "nothing is written before Применить";
    w.apply_->trigger();
    EXPECT_EQ(form->matrixText.Text(), "11\r\n11\r\n");
    // Redo still works after applying, so writing the matrix out must not clear the edit history.
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.Model().MatrixText(), "11\r\n01\r\n");
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // nothing left to redo
    EXPECT_EQ(w.Model().MatrixText(), "11\r\n01\r\n");
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(PuzzleWindowTest, TheToggleDrawsTheSecondSolution) {
  Open("01\r\n10\r\n", [&](PuzzleWindow& w) {
    ASSERT_TRUE(VerdictIs(w, kSeveral));
    ui::GridView* view = w.View();
    // Left of a cell's centre, off the cross that marks it.
    auto drawnFilled = [&](int row, int column) {
      const QImage shot = view->viewport()->grab().toImage();
      // A third of a cell to the left stays inside the cell, whose edge is half a cell away, yet
      // misses the centre where the cross is drawn.
      const QPoint at = view->CellCentre(row, column) - QPoint(static_cast<int>(view->CellSize() / 3), 0);
      return qGray(shot.pixel(at)) < 100;
    };
    EXPECT_FALSE(drawnFilled(0, 0));
    EXPECT_TRUE(drawnFilled(0, 1));
    w.second_->trigger();
    EXPECT_TRUE(drawnFilled(0, 0));
    EXPECT_FALSE(drawnFilled(0, 1));
    EXPECT_EQ(w.Model().MatrixText(), "01\r\n10\r\n") << "only shown";
    // The shown solution 10/01 has (1, 1) filled, while the grid 01/10 has it empty. The result
    // 01/11 therefore proves that the click toggled the grid's own cell and not the one on
    // display.
    Click(w, 1, 1);  // an edit is to the grid itself, and the toggle goes off
    EXPECT_FALSE(w.second_->isChecked());
    EXPECT_EQ(w.Model().MatrixText(), "01\r\n11\r\n");
  });
}

TEST_F(PuzzleWindowTest, AMatrixDecodingRefusesOpensNoWindow) {
  // An empty QString means that kind of box is not looked at for the case. The second row of
  // "011/01" is one digit short, so the carriage return is read as its third cell, which is why
  // the message quotes it.
  struct Case {
    std::string text;
    QString message;   // error box
    QString appError;  // application error box
  };
  const std::vector<Case> cases = {
      {"", QStringLiteral("Вы не загрузили матрицу."), {}},
      {"01\r\n0a\r\n", {}, QStringLiteral("'a' is not a valid integer value.")},
      {"011\r\n01\r\n", {}, QStringLiteral("'\r' is not a valid integer value.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The recorder keeps its entries from one case to the next, so without clearing it a box from
    // an earlier case would count for this one.
    dialogs.messages.clear();
    dialogs.appErrors.clear();
    dialogs.modalWindows.clear();
    // Open is not used here, as it would queue a script for a window that is expected never to
    // appear.
    form->matrixText.SetText(c.text);
    form->puzzleAction->trigger();
    EXPECT_TRUE(dialogs.modalWindows.empty());
    if (!c.message.isEmpty()) {
      EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{c.message});
    }
    if (!c.appError.isEmpty()) {
      ASSERT_EQ(dialogs.appErrors.size(), 1u);
    }
    // A refused matrix must stay in the form unchanged, so that the user can correct it.
    EXPECT_EQ(form->matrixText.Text(), c.text);
  }
}

TEST_F(PuzzleWindowTest, ADragKeepsToItsLineAndIsOneEdit) {
  Open("00000\r\n00000\r\n00000\r\n00000\r\n", [&](PuzzleWindow& w) {
    QWidget* viewport = w.View()->viewport();
    ui::GridView* view = w.View();
    QTest::mousePress(viewport, Qt::LeftButton, {}, view->CellCentre(1, 1));
    // From (1, 1) to (2, 3) is two columns but one row, which fixes the drag to row 1. The next
    // point (3, 4) then counts as (1, 4). Column 2 gets no move event of its own and must still be
    // filled, giving 01111.
    QTest::mouseMove(viewport, view->CellCentre(2, 3));  // more along the row than down
    QTest::mouseMove(viewport, view->CellCentre(3, 4));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view->CellCentre(3, 4));
    EXPECT_EQ(w.Model().MatrixText(), "00000\r\n01111\r\n00000\r\n00000\r\n");
    // This drag runs up column 3. The cell at (0, 3) is empty already, so only (1, 3) changes, and
    // row 1 becomes 01101.
    QTest::mousePress(viewport, Qt::RightButton, {}, view->CellCentre(1, 3));
    QTest::mouseMove(viewport, view->CellCentre(0, 3));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, view->CellCentre(0, 3));
    EXPECT_EQ(w.Model().MatrixText(), "00000\r\n01101\r\n00000\r\n00000\r\n");
    // Two drags need exactly two undos to get back to the blank grid; if cells were recorded
    // singly, some would remain filled.
    w.Undo();
    w.Undo();
    EXPECT_EQ(w.Model().MatrixText(), "00000\r\n00000\r\n00000\r\n00000\r\n");
  });
}

TEST_F(PuzzleWindowTest, ClosingWithUnappliedEditsAsksWhetherToApplyThem) {
  struct Case {
    ui::Answer answer;
    std::string matrix;  // afterwards
    bool stillOpen;
  };
  for (const Case& c : {Case{ui::Answer::Yes, "11\r\n", false}, Case{ui::Answer::No, "01\r\n", false},
                        Case{ui::Answer::Cancel, "01\r\n", true}}) {
    dialogs.questions.clear();
    // The answer is set before the window opens, because the question is asked and answered inside
    // reject().
    dialogs.answers = {c.answer};
    bool open = false;
    Open("01\r\n", [&](PuzzleWindow& w) {
      w.reject();  // nothing changed: it closes without a question
      EXPECT_TRUE(dialogs.questions.empty());
      // The first reject() has only hidden the dialog, so the same object can be shown again and
      // edited for the second, questioned close.
      w.show();
      Click(w, 0, 0);
      w.reject();
      // Visibility is read inside the script, while the window is known to exist; afterwards only
      // the copied flag is used.
      open = w.isVisible();
    });
    // The one question belongs to the second close. After Cancel the matrix is still 01 and the
    // window stays open with its edit.
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(form->matrixText.Text(), c.matrix);
    EXPECT_EQ(open, c.stillOpen);
  }
}

TEST_F(PuzzleWindowTest, FixesArePreviewedAndAppliedAsOneUndoableEdit) {
  Open("01\r\n10\r\n", [&](PuzzleWindow& w) {
    w.FindFixes();
    ASSERT_TRUE(WaitUntil([&] { return !w.Working() && w.fixesList->count() > 0; }));
    // Each of the four cells alone makes the two solutions one.
    EXPECT_EQ(w.fixesList->count(), 4);
    // The list counts rows and columns from 1, so this is cell (0, 0) of the model.
    EXPECT_EQ(w.fixesList->item(0)->text(), QStringLiteral("строка 1, столбец 1: закрасить"));
    const QRect first = w.fixesList->visualItemRect(w.fixesList->item(0));
    QTest::mouseMove(w.fixesList->viewport(), first.center());
    // The signal is emitted by hand so that the preview runs whether or not the simulated move
    // makes the list send it.
    emit w.fixesList->itemEntered(w.fixesList->item(0));
    EXPECT_EQ(w.Model().MatrixText(), "01\r\n10\r\n") << "a preview changes nothing";
    QTest::mouseClick(w.fixesList->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(w.Model().MatrixText(), "11\r\n10\r\n");
    EXPECT_EQ(w.fixesList->count(), 0) << "the fixes were for the grid before";
    EXPECT_TRUE(VerdictIs(w, kGood));
    w.Undo();
    EXPECT_EQ(w.Model().MatrixText(), "01\r\n10\r\n");
    EXPECT_TRUE(VerdictIs(w, kSeveral));
  });
}

TEST_F(PuzzleWindowTest, GivensAreMarkedOnTheGrid) {
  Open("01\r\n10\r\n", [&](PuzzleWindow& w) {
    w.FindGivens();
    ASSERT_TRUE(WaitUntil([&] { return !w.Working() && !w.Model().Givens().empty(); }));
    // The two solutions differ in every cell, so revealing any one cell is enough to tell them
    // apart. The test takes whichever cell was chosen instead of expecting a particular one.
    ASSERT_EQ(w.Model().Givens().size(), 1u);
    const puzzle::Given given = w.Model().Givens().front();
    EXPECT_NE(w.Model().Marks(given.row, given.column) & ui::kMarkGiven, 0);
    Click(w, 0, 0);
    EXPECT_TRUE(w.Model().Givens().empty()) << "they held for the grid before the edit";
  });
}

TEST_F(PuzzleWindowTest, AChosenThresholdMakesTheMatrixAsCreationDoes) {
  // Grey levels 0, 40, ..., 200 in a 6 x 2 picture.
  Bitmap picture(6, 2);
  for (int x = 0; x < 6; ++x) {
    // Multiplying by 0x010101 puts the same level in all three colour channels, so the pixel is
    // grey whatever the channel order. The second row holds the same levels in reverse.
    picture.SetPixel(x, 0, static_cast<TColor>(0x010101 * (40 * x)));
    picture.SetPixel(x, 1, static_cast<TColor>(0x010101 * (200 - 40 * x)));
  }
  form->workingPicture->picture().Assign(picture);
  Open("0\r\n", [&](PuzzleWindow& w) {
    ASSERT_TRUE(w.threshold_->isEnabled());
    w.SuggestThreshold();
    ASSERT_TRUE(WaitUntil([&] { return !w.Suggesting(); }));
    ASSERT_EQ(w.thresholdTable->rowCount(), 255);
    // The table has 255 rows for thresholds 1 to 255, so a row's threshold is its index plus one.
    const int row = 100;  // threshold 101
    QTest::mouseClick(w.thresholdTable->viewport(), Qt::LeftButton, {},
                      w.thresholdTable->visualItemRect(w.thresholdTable->item(row, 0)).center());
    EXPECT_EQ(settingsWindow->Threshold(), 101);
    EXPECT_EQ(settingsWindow->thresholdSlider->value(), 101);
    // The expected text is made straight from the picture, without the window, and then compared
    // with both the form's matrix and the window's grid.
    const std::string made = puzzle::MatrixTextOf(puzzle::PictureGrids(picture)(101));
    EXPECT_EQ(form->matrixText.Text(), made);
    EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
    EXPECT_EQ(w.Model().MatrixText(), made);
    EXPECT_FALSE(w.Model().Modified()) << "the matrix holds it already";
    // Choosing a threshold is an edit like any other, so one undo brings back the grid the window
    // was opened with.
    w.Undo();
    EXPECT_EQ(w.Model().MatrixText(), "0\r\n");
  });
}

TEST_F(PuzzleWindowTest, StopEndsTheThresholdSearchAndLeavesTheMatrix) {
  Bitmap picture(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      picture.SetPixel(x, y, static_cast<TColor>(0x010101 * ((x * 7 + y * 13) % 256)));
  form->workingPicture->picture().Assign(picture);
  Open("0\r\n", [&](PuzzleWindow& w) {
    w.SuggestThreshold();
    EXPECT_FALSE(w.threshold_->isEnabled()) << "one search at a time";
    ASSERT_TRUE(w.thresholdStop->isEnabled());
    QTest::mouseClick(w.thresholdStop, Qt::LeftButton);
    EXPECT_FALSE(w.Suggesting()) << "Стоп answers at once, not when the search has wound down";
    EXPECT_TRUE(w.thresholdTable->isHidden()) << "a stopped search shows no table";
    // Handling events here gives a late result from the stopped search the chance to arrive, and
    // the table must stay hidden even then.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(w.thresholdTable->isHidden()) << "nor does the search that was stopped, when it ends";
    EXPECT_TRUE(w.threshold_->isEnabled());
    EXPECT_EQ(form->matrixText.Text(), "0\r\n");
    EXPECT_EQ(w.Model().MatrixText(), "0\r\n");
  });
}

// A picture of grey noise: every threshold makes a different grid, and a reduced copy averages it out.
Bitmap Noise(int width, int height) {
  // The levels come from a formula and not from a random source, so both the window and the
  // expected grids work from the same picture on every run. At (2, 3) the level is 14 + 39 + 6 =
  // 59.
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, static_cast<TColor>(0x010101 * ((x * 7 + y * 13 + x * y) % 256)));
  return picture;
}

TEST_F(PuzzleWindowTest, AThresholdSearchTooLongForAMinuteAsksFirst) {
  const Bitmap picture = Noise(24, 18);
  form->workingPicture->picture().Assign(picture);
  // The copy the window offers for a limit of 100 cells: 50 cells in the picture's proportions.
  imaging::ImportSettings copy;
  // 8 × 6 is 48 cells, within the 50 allowed, and keeps the proportions: 24 / 8 and 18 / 6 are
  // both 3. The picture itself has 432 cells, over the limit of 100, so the question is asked.
  copy.width = 8;
  copy.height = 6;
  copy.fit = imaging::Fit::kStretch;
  const imaging::CellGreys copyCells = imaging::ImportCells(imaging::GreyOf(picture), copy);
  const puzzle::GridMaker whole = puzzle::PictureGrids(picture);
  const puzzle::GridMaker reduced = [&](int t) { return puzzle::GridAt(copyCells, t); };
  ASSERT_NE(whole(127).FilledShare(), reduced(127).FilledShare()) << "the two searches must differ";
  const QString copyNamed = QStringLiteral("уменьшенной копии 8 × 6");

  struct Case {
    ui::Answer answer;
    // Points at one of the two makers above, which outlive the loop, so comparing addresses later
    // tells which search was expected.
    const puzzle::GridMaker* searched;  // nothing: no search
  };
  // Yes stands for the first button, the reduced copy, and No for the second, going on with the
  // whole picture.
  for (const Case& c :
       {Case{ui::Answer::Cancel, nullptr}, Case{ui::Answer::Yes, &reduced}, Case{ui::Answer::No, &whole}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    dialogs.questions.clear();
    dialogs.questionButtons.clear();
    dialogs.answers = {c.answer};
    Open("0\r\n", [&](PuzzleWindow& w) {
      w.SetSuggestCellLimit(100);
      w.SuggestThreshold();
      ASSERT_EQ(dialogs.questions.size(), 1u);
      const QString question = dialogs.questions[0];
      EXPECT_TRUE(question.contains(QStringLiteral("24 × 18")) && question.contains(copyNamed))
          << question.toStdString();
      EXPECT_EQ(dialogs.questionButtons[0],
                QStringList({QStringLiteral("Уменьшенная копия"), QStringLiteral("Продолжить")}));
      if (!c.searched) {
        EXPECT_FALSE(w.Suggesting());
        EXPECT_TRUE(w.threshold_->isEnabled());
        return;
      }
      ASSERT_TRUE(WaitUntil([&] { return !w.Suggesting(); }));
      ASSERT_EQ(w.thresholdTable->rowCount(), 255);
      for (const int t : {60, 127, 200}) {
        // Column 1 shows the share of filled cells to one decimal. Comparing it with the expected
        // maker's share reveals which grid was really searched; threshold 60, for example, is in
        // row 59.
        EXPECT_EQ(w.thresholdTable->item(t - 1, 1)->text(),
                  QString::asprintf("%.1f%%", 100.0 * (*c.searched)(t).FilledShare()))
            << "threshold " << t;
      }
      EXPECT_EQ(w.thresholdLabel->text().contains(copyNamed), c.searched == &reduced)
          << w.thresholdLabel->text().toStdString();
      // Whichever grid the thresholds were searched on, a row makes the picture's own matrix.
      QTest::mouseClick(w.thresholdTable->viewport(), Qt::LeftButton, {},
                        w.thresholdTable->visualItemRect(w.thresholdTable->item(126, 0)).center());
      // Row 126 is threshold 127. The grid must come from the full picture even when the search
      // ran on the copy.
      EXPECT_EQ(w.Model().Grid(), whole(127));
    });
  }
}

// Stop and closing answer while the workers are still held at their deliveries, and what those workers
// deliver once let go never reaches the window that has gone (the sanitizers see to that).
TEST_F(PuzzleWindowTest, StopAndClosingNeverWaitForTheWorkers) {
  const Bitmap picture = Noise(300, 200);
  ui::PuzzleHost host;
  host.picture = [&] { return std::optional<Bitmap>(picture); };
  const puzzle::Grid noise = puzzle::PictureGrids(picture)(127);
  // Declared before the window, so it is destroyed after it, also when a failed ASSERT leaves the
  // test early.
  HeldWorkers held;
  auto window = std::make_unique<PuzzleWindow>(noise, host);
  window->show();
  auto* repairing = window->findChild<ui::Repairing*>();
  ASSERT_NE(repairing, nullptr);
  // With no limit the 60000 cells raise no question, which would otherwise come before the search.
  window->SetSuggestCellLimit(std::numeric_limits<std::size_t>::max());
  const auto startAll = [&] {
    // The workers of the first round are still held when the second begins, so the new ones are
    // counted from this number and not from zero.
    const int before = held.Held();
    window->SuggestThreshold();
    repairing->Start();
    repairing->map->setChecked(true);
    // The threshold search and the repair's map report progress as they go: both are held there.
    ASSERT_TRUE(WaitUntil([&] { return held.Held() >= before + 2; }));
    ASSERT_TRUE(window->Suggesting());
    ASSERT_TRUE(repairing->Running());
  };
  startAll();
  QTest::mouseClick(window->thresholdStop, Qt::LeftButton);
  EXPECT_FALSE(window->Suggesting());
  QTest::mouseClick(repairing->stop, Qt::LeftButton);
  EXPECT_FALSE(repairing->Running());
  EXPECT_EQ(repairing->text->text(), QStringLiteral("исправление остановлено"));
  EXPECT_EQ(window->Model().Grid(), noise);
  EXPECT_FALSE(held.GaveUp()) << "Стоп waited for a worker";

  startAll();
  window->reject();
  // The window is destroyed before the workers are released; this is the order under test, and
  // releasing them first would prove nothing.
  window.reset();
  EXPECT_FALSE(held.GaveUp()) << "closing waited for a worker";
  EXPECT_GE(held.Held(), 2) << "the window went while its workers were held";
  // Let go, the workers deliver to nobody and end.
  held.Release();
  ASSERT_TRUE(WaitUntil([&] { return held.Held() == 0; }));
  // Deliveries already posted to the event queue are handled now, when a leftover reference to the
  // destroyed window would show.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST_F(PuzzleWindowTest, ZoomKeepsThePointUnderTheWheel) {
  std::string wide;
  for (int y = 0; y < 40; ++y) wide += std::string(60, y % 2 ? '1' : '0') + "\r\n";
  Open(wide, [&](PuzzleWindow& w) {
    ui::GridView* view = w.View();
    view->SetCellSize(20);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    const QPoint at = view->CellCentre(5, 8);
    // 120 is one notch of an ordinary wheel, and with Ctrl held it zooms by a quarter, from 20 to
    // 25. Ctrl and minus later divides by the same factor.
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_NEAR(view->CellSize(), 25, 1e-9);
    // The centre of column 8 lies 8.5 × 20 = 170 pixels from the grid's left edge. If that edge
    // stayed put, 170 / 25 would fall in column 6, so the view has to scroll to keep cell (5, 8)
    // under the pointer.
    EXPECT_EQ(view->CellAt(at), std::make_optional(std::pair(5, 8)));
    QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(view->CellSize(), 20, 1e-9);
    w.fit_->trigger();
    EXPECT_EQ(view->CellAt(view->CellCentre(39, 59)), std::make_optional(std::pair(39, 59)));
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the whole grid fits";
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
  });
}

TEST_F(PuzzleWindowTest, NoTextWidensTheWindowAndItOpensOnTheScreen) {
  // A photo's noise: lines of hundreds of runs, whose clues are far longer than any screen.
  std::string noise;
  for (int y = 0; y < 300; ++y) {
    // Row 0 repeats 10010, which makes 160 separate runs of one cell across its 400 columns.
    for (int x = 0; x < 400; ++x) noise += (x * 7 + y * 13) % 5 < 2 ? '1' : '0';
    noise += "\r\n";
  }
  Open(noise, [&](PuzzleWindow& w) {
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.frameGeometry()))
        << "within the screen's available area " << w.frameGeometry().x() << "," << w.frameGeometry().y()
        << " " << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " min "
        << w.minimumSizeHint().width() << "x" << w.minimumSizeHint().height() << " screen " << screen.width()
        << "x" << screen.height();
    // The width is taken once, before any zooming, and each later step is compared with it, so
    // slow growth over several steps is caught too.
    const int width = w.width();
    ui::GridView* view = w.View();
    for (int step = 0; step < 3; ++step) {
      w.zoomIn_->trigger();
      for (const auto& [row, column] : {std::pair(0, 0), std::pair(1, 1), std::pair(2, 3)})
        QTest::mouseMove(view->viewport(), view->CellCentre(row, column));
      QCoreApplication::processEvents();
      EXPECT_EQ(w.width(), width) << "zoom step " << step + 1;
      // A minimum width beyond the screen would force the window wider at its next layout, even if
      // it has not grown yet.
      EXPECT_LE(w.minimumSizeHint().width(), screen.width());
    }
    // A status too long for the line ends in "…" and is whole in the tooltip.
    const QString longText = QStringLiteral("Сохранено: ") + QString(300, QLatin1Char('x'));
    w.statusLabel->setText(longText);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), width);
    EXPECT_EQ(w.statusLabel->toolTip(), longText);
    // The qualified call reads the string the base label draws, which is the shortened one, and
    // not the full text that was set.
    EXPECT_TRUE(w.statusLabel->QLabel::text().endsWith(QChar(0x2026)));
  });
}

TEST_F(PuzzleWindowTest, TheSidePanelShowsTheWholeThresholdTableAndNamesTheSuggestion) {
  Bitmap picture(6, 2);
  for (int x = 0; x < 6; ++x) {
    picture.SetPixel(x, 0, static_cast<TColor>(0x010101 * (40 * x)));
    picture.SetPixel(x, 1, static_cast<TColor>(0x010101 * (200 - 40 * x)));
  }
  form->workingPicture->picture().Assign(picture);
  Open("0\r\n", [&](PuzzleWindow& w) {
    w.SuggestThreshold();
    ASSERT_TRUE(WaitUntil([&] { return !w.Suggesting(); }));
    QCoreApplication::processEvents();
    QTableWidget* table = w.thresholdTable;
    EXPECT_GE(table->viewport()->width(), table->horizontalHeader()->length()) << "every column whole";
    // The division drops a partly visible row, so twelve whole rows have to fit.
    EXPECT_GE(table->viewport()->height() / table->rowHeight(0), 12) << "rows in view";
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    ASSERT_FALSE(selected.isEmpty());
    const int suggested = selected.front()->row();
    EXPECT_TRUE(table->item(suggested, 0)->font().bold());
    EXPECT_TRUE(w.thresholdLabel->text().contains(table->item(suggested, 0)->text()))
        << w.thresholdLabel->text().toStdString();
    // The changes fix needs come after the table, in a column of their own: none for a good matrix.
    ASSERT_TRUE(WaitUntil([&] { return !w.CountingFixes(); }));
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("правок"));
    EXPECT_FALSE(w.thresholdProgress->isVisibleTo(&w));
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString fix = table->item(r, 4)->text();
      // Where column 3 reads 0 nothing needs changing. Otherwise the count is a dash, a positive
      // number or a bound starting with ">"; a leftover "…" fails, as toInt() gives 0 for it.
      if (table->item(r, 3)->text() == QStringLiteral("0")) {
        EXPECT_EQ(fix, QStringLiteral("0")) << r;
      } else {
        EXPECT_TRUE(fix == QStringLiteral("—") || fix.toInt() > 0 || fix.startsWith('>'))
            << r << fix.toStdString();
      }
    }
    // The row must not be the suggested one, which is selected already, or the click would not
    // show that the selection moves.
    const int row = suggested == 100 ? 101 : 100;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(row, 0)).center());
    EXPECT_TRUE(w.statusLabel->text().contains(QStringLiteral("Порог %1").arg(row + 1)));
    EXPECT_EQ(table->currentRow(), row);
    EXPECT_FALSE(table->selectedItems().isEmpty());
    // The selection follows the grid: undo restores the grid from before the click, which belongs
    // to no row, and redo brings back both the grid and its row.
    w.Undo();
    EXPECT_TRUE(table->selectedItems().isEmpty()) << "the grid is no longer that row's";
    w.Redo();
    ASSERT_FALSE(table->selectedItems().isEmpty());
    EXPECT_EQ(table->selectedItems().front()->row(), row);
  });
}

TEST_F(PuzzleWindowTest, StopWhileTheChangesAreCountedKeepsTheTable) {
  // Noise: most thresholds give several solutions, whose repairs take a while.
  Bitmap picture(40, 40);
  unsigned seed = 7;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // A linear congruential generator with a fixed seed gives the same noise on every run.
      // Unsigned overflow wraps by definition, and the level is taken from the higher bits because
      // the low ones repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      picture.SetPixel(x, y, static_cast<TColor>(0x010101 * ((seed >> 16) % 256)));
    }
  }
  form->workingPicture->picture().Assign(picture);
  Open("0\r\n", [&](PuzzleWindow& w) {
    w.SuggestThreshold();
    ASSERT_TRUE(WaitUntil([&] { return !w.Suggesting(); }));
    // The test needs the count to be still running once the table is there; a picture whose counts
    // finish sooner would leave nothing to stop.
    ASSERT_TRUE(w.CountingFixes());
    EXPECT_TRUE(w.thresholdStop->isEnabled());
    w.thresholdStop->click();
    EXPECT_FALSE(w.CountingFixes());
    QCoreApplication::processEvents();
    QTableWidget* table = w.thresholdTable;
    EXPECT_TRUE(table->isVisibleTo(&w));
    ASSERT_EQ(table->rowCount(), 255);
    // No cell may keep the waiting sign, since no count will come to replace it.
    for (int r = 0; r < 255; ++r) EXPECT_NE(table->item(r, 4)->text(), QStringLiteral("…")) << r;
    EXPECT_FALSE(w.thresholdStop->isVisibleTo(&w));
    // Counts of the stopped run that still arrive change nothing.
    std::vector<QString> before;
    for (int r = 0; r < 255; ++r) before.push_back(table->item(r, 4)->text());
    // The sleep handles no events, so workers can post late counts meanwhile; the next line then
    // delivers them together, and the column must match the copy taken before.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    for (int r = 0; r < 255; ++r) EXPECT_EQ(table->item(r, 4)->text(), before[r]) << r;
  });
}

TEST_F(PuzzleWindowTest, ItSaysWhatItDidAndWhatItsMarksMean) {
  Open("01\r\n10\r\n", [&](PuzzleWindow& w) {
    Click(w, 0, 0);
    w.apply_->trigger();
    EXPECT_FALSE(w.statusLabel->text().isEmpty()) << "Применить answers";
    EXPECT_TRUE(w.legendLabel->isVisibleTo(&w));
    for (const QString& mark :
         {QStringLiteral("второе решение"), QStringLiteral("подсказка"), QStringLiteral("исправление")})
      EXPECT_TRUE(w.legendLabel->text().contains(mark)) << mark.toStdString();
    // Every menu has a mnemonic, and none repeats within the menu bar.
    QSet<QChar> keys;
    for (QAction* menu : w.findChild<QMenuBar*>()->actions()) {
      const QString title = menu->text();
      const int amp = title.indexOf('&');
      ASSERT_GE(amp, 0) << title.toStdString();
      // Letters are compared in lower case, because a mnemonic works whatever the case and two
      // that differ only in case would clash.
      EXPECT_FALSE(keys.contains(title[amp + 1].toLower())) << title.toStdString();
      keys.insert(title[amp + 1].toLower());
      for (QAction* item : menu->menu()->actions()) {
        if (!item->isSeparator()) {
          EXPECT_GE(item->text().indexOf('&'), 0) << item->text().toStdString();
        }
      }
    }
  });
}

TEST_F(PuzzleWindowTest, SolvingHidesTheGridAndLeavesTheMakersGridAsItWas) {
  const std::string matrix = "01110\r\n11011\r\n10001\r\n11011\r\n01110\r\n";
  Open(matrix, [&](PuzzleWindow& w) {
    ASSERT_TRUE(VerdictIs(w, kGood));
    QTest::keyClick(&w, Qt::Key_F5);
    ASSERT_TRUE(w.IsSolving());
    EXPECT_TRUE(w.solvePanel()->isVisibleTo(&w));
    EXPECT_FALSE(w.givens_->isEnabled()) << "the maker's tools wait";
    // The reference is used only up to the second F5, which ends solving.
    ui::SolveModel& player = *w.Solving();
    EXPECT_EQ(player.Cell(0, 1), ui::SolveModel::kOpen) << "the solution is hidden";
    int solved = 0;
    QObject::connect(&w, &PuzzleWindow::Solved, [&] { ++solved; });
    Click(w, 0, 0, Qt::RightButton);
    EXPECT_EQ(player.Cell(0, 0), ui::SolveModel::kEmpty);
    // The maker's grid is empty at (2, 2), so the check has exactly one wrong cell to report, and
    // undo opens the cell again.
    Click(w, 2, 2);  // wrong, then taken back
    w.checkButton->click();
    EXPECT_TRUE(w.solveText->text().contains('1')) << w.solveText->text().toStdString();
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(player.Cell(2, 2), ui::SolveModel::kOpen);
    // A hint is shown first, and set by a second press.
    w.hintButton->click();
    auto open = [&] {
      int n = 0;
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) n += player.Cell(y, x) == ui::SolveModel::kOpen;
      return n;
    };
    // Of the 25 cells only (0, 0) is marked by now, the wrong one having been undone.
    EXPECT_EQ(open(), 24) << "shown, not set";
    w.hintButton->click();
    EXPECT_LT(open(), 24) << "set";
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        if (matrix[y * 7 + x] == '1' && player.Cell(y, x) != ui::SolveModel::kFilled) Click(w, y, x);
    // The signal must come once, on the click that completes the puzzle, and not for earlier
    // moves.
    EXPECT_EQ(solved, 1);
    EXPECT_TRUE(w.solveText->text().startsWith(QStringLiteral("Решено")));
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_FALSE(w.IsSolving());
    // The player's marks and hints live in their own model, so leaving the mode finds the maker's
    // grid unchanged and with nothing to apply.
    EXPECT_EQ(w.Model().MatrixText(), matrix);
    EXPECT_FALSE(w.Model().Modified());
    EXPECT_TRUE(w.givens_->isEnabled());
  });
}

}  // namespace
}  // namespace velmaro::test
