// "Сделать решаемой" and the map of changes in the puzzle window, driven through its actions.
#include <QAction>
#include <QLabel>
#include <chrono>
#include <functional>
#include <thread>

#include "files/PictureFiles.h"
#include "puzzle/Check.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "ui/puzzle_window/Repairing.h"

namespace velmaro::test {
namespace {

using ui::PuzzleWindow;

class RepairingTest : public FormTest {
 protected:
  void Open(const std::string& matrix, std::function<void(PuzzleWindow&, ui::Repairing&)> script) {
    form->matrixText.SetText(matrix);
    dialogs.modalScripts.push_back([script](QDialog& dialog) {
      auto& window = dynamic_cast<PuzzleWindow&>(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      auto* repairing = window.findChild<ui::Repairing*>();
      ASSERT_NE(repairing, nullptr);
      script(window, *repairing);
    });
    form->puzzleAction->trigger();
  }
};

// A matrix made from a photo: at the default threshold it is no good puzzle, and its repair takes
// several steps.
std::string PhotoMatrix() {
  const Bitmap picture = OpenPictureByContent(TestData("photos/photo-b-50.bmp"), 1);
  return puzzle::MatrixTextOf(puzzle::PictureGrids(picture)(127));
}

TEST_F(RepairingTest, RepairsStepByStepAndUndoesOneStepOrAll) {
  const std::string before = PhotoMatrix();
  ASSERT_NE(puzzle::Check(puzzle::MatrixGrid([&] {
              MatrixText t;
              t.SetText(before);
              return t;
            }()))
                .verdict,
            puzzle::Verdict::kUniqueLineSolvable);
  bool ran = false;
  Open(before, [&](PuzzleWindow& w, ui::Repairing& r) {
    w.findChild<QAction*>("Repair")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !r.Running(); }));
    const puzzle::Grid repaired = w.Model().Grid();
    EXPECT_EQ(puzzle::Check(repaired).verdict, puzzle::Verdict::kUniqueLineSolvable);
    EXPECT_TRUE(r.text->text().startsWith(QStringLiteral("изменено клеток: ")))
        << r.text->text().toStdString();
    EXPECT_TRUE(WaitUntil(
        [&] { return w.verdictLabel->text() == QStringLiteral("единственное решение, решается логикой"); }));
    EXPECT_TRUE(w.Model().Modified());

    // Ctrl+Z takes back the last step alone; "Отменить исправление" the rest.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(w.Model().Grid(), repaired);
    EXPECT_NE(w.Model().MatrixText(), before);
    ASSERT_TRUE(r.undoRepair->isEnabled());
    r.undoRepair->trigger();
    EXPECT_EQ(w.Model().MatrixText(), before);
    EXPECT_FALSE(r.undoRepair->isEnabled());
    // Redone step by step, it is the repaired grid again.
    while (w.Model().CanRedo()) QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.Model().Grid(), repaired);

    // The map of a bad grid comes in for every cell; an edit starts it again.
    r.undoRepair->trigger();
    bool mapShown = false;
    QObject::connect(&r, &ui::Repairing::MapShown, [&] { mapShown = true; });
    r.map->setChecked(true);
    EXPECT_TRUE(WaitUntil([&] { return mapShown; }));
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(RepairingTest, StopAndEditsEndARepairWithoutChangingTheGrid) {
  bool ran = false;
  Open(PhotoMatrix(), [&](PuzzleWindow& w, ui::Repairing& r) {
    const puzzle::Grid grid = w.Model().Grid();
    r.repair->trigger();
    EXPECT_TRUE(r.Running());
    EXPECT_FALSE(r.repair->isEnabled());
    r.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !r.Running(); }));
    // Stopped at once or finished before the stop came: either way the grid is whole.
    if (r.text->text() == QStringLiteral("исправление остановлено")) {
      EXPECT_EQ(w.Model().Grid(), grid);
    }
    EXPECT_TRUE(r.repair->isEnabled());

    r.repair->trigger();
    w.Undo();  // nothing to undo: the grid stays, no edit
    QTest::mouseClick(w.View()->viewport(), Qt::LeftButton, {}, w.View()->CellCentre(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !r.Running(); }));
    EXPECT_EQ(r.text->text(), QStringLiteral("исправление прервано правкой"));
    ran = true;
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace velmaro::test
