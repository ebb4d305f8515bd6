// "Из картинки…" driven as a user drives it: the controls, the preview from the worker, "Готово" into the
// puzzle window as one edit, undo.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <chrono>
#include <functional>
#include <thread>

#include "imaging/GridImport.h"
#include "puzzle/AutoThreshold.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "ui/puzzle_window/ImportDialog.h"
#include "ui/puzzle_window/PuzzleWindow.h"

namespace velmaro::test {
namespace {

using ui::ImportDialog;
using ui::PuzzleWindow;

Bitmap Photo(int width, int height) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = x - width * 0.4, dy = y - height * 0.5;
      const int v = dx * dx + dy * dy < width * height * 0.08 ? 40 + x : 120 + y;
      picture.SetPixel(x, y, MakeColor(std::min(v, 255), std::min(v + 10, 255), std::min(v + 20, 255)));
    }
  return picture;
}

puzzle::Grid Expected(const Bitmap& picture, imaging::ImportSettings settings, std::optional<int> threshold) {
  const imaging::CellGreys cells = imaging::ImportCells(imaging::GreyOf(picture), settings);
  return puzzle::GridAt(cells, threshold ? *threshold : puzzle::ChooseThreshold(cells).threshold);
}

// Waits for the preview of the dialog's settings as they are now.
bool PreviewDone(ImportDialog& dialog) {
  return WaitUntil([&] { return !dialog.Previewing(); });
}

class ImportDialogTest : public FormTest {};

TEST_F(ImportDialogTest, ControlsToPreviewThenDoneIntoTheWindowAsOneEdit) {
  const Bitmap picture = Photo(120, 90);
  form->workingPicture->picture().Assign(picture);
  const std::string matrixBefore = "0110\r\n1001\r\n";
  form->matrixText.SetText(matrixBefore);
  puzzle::Grid chosen;
  dialogs.modalScripts.push_back([&](QDialog& d) {
    auto& dialog = dynamic_cast<ImportDialog&>(d);
    ASSERT_TRUE(dialog.HasPicture());
    imaging::ImportSettings settings;
    settings.area = imaging::Area{0, 0, 120, 90};
    // The height follows the picture's proportions.
    dialog.gridWidth->setValue(12);
    EXPECT_EQ(dialog.gridHeight->value(), 9);
    ASSERT_TRUE(PreviewDone(dialog));
    settings.width = 12, settings.height = 9;
    EXPECT_EQ(dialog.preview->Grid(), Expected(picture, settings, 127));
    EXPECT_TRUE(dialog.fillLabel->text().startsWith(QStringLiteral("Заполнено: ")))
        << dialog.fillLabel->text().toStdString();
    EXPECT_FALSE(dialog.verdictLabel->text().isEmpty());
    EXPECT_TRUE(dialog.gradeLabel->text().contains(QStringLiteral("сложность: ")))
        << dialog.gradeLabel->text().toStdString();

    // Free sides, a crop, another mode and threshold.
    dialog.keepProportions->setChecked(false);
    dialog.gridHeight->setValue(15);
    dialog.crop->SetCrop({10, 5, 80, 60});
    dialog.mode->setCurrentIndex(1);
    dialog.threshold->setValue(100);
    ASSERT_TRUE(PreviewDone(dialog));
    settings.height = 15;
    settings.area = imaging::Area{10, 5, 80, 60};
    settings.mode = imaging::GridMode::kLines;
    EXPECT_EQ(dialog.preview->Grid(), Expected(picture, settings, 100));

    // "авто" takes the threshold the command line's -t auto takes.
    dialog.autoThreshold->setChecked(true);
    dialog.autoLevels->setChecked(true);
    ASSERT_TRUE(PreviewDone(dialog));
    settings.levels.autoContrast = true;
    chosen = Expected(picture, settings, std::nullopt);
    EXPECT_EQ(dialog.preview->Grid(), chosen);
    dialog.doneButton->click();
  });
  dialogs.modalScripts.push_back([&](QDialog& d) {
    auto& window = dynamic_cast<PuzzleWindow&>(d);
    EXPECT_EQ(window.Model().Grid(), chosen);
    EXPECT_EQ(window.CellGreys().size(), chosen.cells.size());
    EXPECT_TRUE(window.Model().Modified());
    window.Undo();
    EXPECT_EQ(window.Model().Grid(), puzzle::Grid::FromRows({"0110", "1001"}));
    EXPECT_TRUE(window.CellGreys().empty());
    window.Redo();
    window.Apply();
  });
  form->fromPictureAction->trigger();
  EXPECT_TRUE(dialogs.modalScripts.empty());
  EXPECT_EQ(std::string(form->matrixText.Text()), puzzle::MatrixTextOf(chosen));
  // The working picture is as it was.
  EXPECT_TRUE(form->workingPicture->picture().Get().SharesPixelsWith(picture));
}

TEST_F(ImportDialogTest, TheGreysStayWithTheGridTheyCameWith) {
  // Grids of one size throughout: the greys' size alone cannot tell them apart.
  form->matrixText.SetText("01\r\n10\r\n");
  dialogs.modalScripts.push_back([](QDialog& d) {
    auto& window = dynamic_cast<PuzzleWindow&>(d);
    const std::vector<std::uint8_t> greys = {10, 20, 200, 220};
    window.ImportGrid(puzzle::Grid::FromRows({"11", "00"}), greys, 90);
    auto held = [&] {
      return std::vector<std::uint8_t>(window.CellGreys().begin(), window.CellGreys().end());
    };
    EXPECT_EQ(held(), greys);
    EXPECT_EQ(window.GreysThreshold(), 90);
    // A cell edit (a repair's step) keeps them: the costs are of the same cells.
    ASSERT_TRUE(window.Model().SetCells({{0, 0, false}}));
    window.GridChanged();
    EXPECT_EQ(held(), greys);
    window.Undo();
    window.Undo();  // the import
    EXPECT_EQ(window.Model().Grid(), puzzle::Grid::FromRows({"01", "10"}));
    EXPECT_TRUE(held().empty());
    window.Redo();
    EXPECT_EQ(held(), greys);
    window.ReplaceGrid(puzzle::Grid::FromRows({"10", "01"}));  // a file opened into the window
    EXPECT_TRUE(held().empty());
    window.Undo();
    EXPECT_EQ(held(), greys);
  });
  form->puzzleAction->trigger();
  EXPECT_TRUE(dialogs.modalScripts.empty());
}

TEST_F(ImportDialogTest, AFileChosenInTheDialogAndCancel) {
  // No working picture: the dialog reads a PNG by its content, whatever its name.
  const std::string dir = TempDir();
  QImage png(40, 40, QImage::Format_RGB32);
  png.fill(Qt::white);
  for (int i = 0; i < 40; ++i) png.setPixel(i, i, qRgb(0, 0, 0));
  ASSERT_TRUE(png.save(QString::fromStdString(dir + "/line.bin"), "PNG"));
  form->matrixText.SetText("01\r\n10\r\n");
  dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/line.bin"), 0});
  dialogs.modalScripts.push_back([&](QDialog& d) {
    auto& window = dynamic_cast<PuzzleWindow&>(d);
    dialogs.modalScripts.push_back([&](QDialog& inner) {
      auto& dialog = dynamic_cast<ImportDialog&>(inner);
      EXPECT_FALSE(dialog.HasPicture());
      EXPECT_FALSE(dialog.doneButton->isEnabled());
      dialog.fileButton->click();
      ASSERT_TRUE(dialog.HasPicture());
      dialog.gridWidth->setValue(10);
      dialog.mode->setCurrentIndex(1);
      dialog.doneButton->click();
    });
    window.findChild<QAction*>("ImportPicture")->trigger();
    // The diagonal line stays a diagonal of cells.
    EXPECT_EQ(window.Model().Grid().Rows()[3], "0001000000");
    // Cancelled, nothing changes.
    const puzzle::Grid before = window.Model().Grid();
    dialogs.modalScripts.push_back([](QDialog& inner) { inner.reject(); });
    window.findChild<QAction*>("ImportPicture")->trigger();
    EXPECT_EQ(window.Model().Grid(), before);
  });
  form->puzzleAction->trigger();
  EXPECT_TRUE(dialogs.modalScripts.empty());
}

}  // namespace
}  // namespace velmaro::test
