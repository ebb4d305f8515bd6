// "Головоломка…" of the main window: the matrix opens in the puzzle window, read as the puzzle commands
// read it, and comes back through "Применить". Puzzle files given to the window open there too.
#include <QSlider>
#include <memory>

#include "core/Errors.h"
#include "puzzle/formats/MatrixGrid.h"
#include "ui/main_window/MainWindow.h"
#include "ui/puzzle_window/ImportDialog.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/Dialogs.h"

namespace {

velmaro::ui::PuzzleHost PuzzleHostHere(MainWindow& form) {
  using namespace velmaro;
  MainWindow* self = &form;
  ui::PuzzleHost host;
  host.apply = [self](std::string text) { self->matrixText.SetText(std::move(text)); };
  host.picture = [self]() -> std::optional<Bitmap> {
    if (self->ImageIsEmpty()) return std::nullopt;
    return self->workingPicture->picture().Get();
  };
  host.makeMatrix = [self](int threshold) {
    settingsWindow->thresholdSlider->setValue(threshold);
    self->createMatrix();
    return std::string(self->matrixText.Text());
  };
  host.threshold = [] { return settingsWindow->thresholdSlider->value(); };
  return host;
}

}  // namespace

void MainWindow::openPuzzle() {
  using namespace velmaro;
  if (matrixText.Empty()) {
    ui::Dialogs().Message(ui::MessageKind::Error, QString::fromUtf8(texts::kNoMatrix));
    return;
  }
  // A text decoding would refuse throws here, before any window is made.
  ShowPuzzleWindow(puzzle::MatrixGrid(matrixText));
}

void MainWindow::ShowPuzzleWindow(velmaro::puzzle::Grid grid) {
  auto window = std::make_unique<velmaro::ui::PuzzleWindow>(std::move(grid), PuzzleHostHere(*this), this);
  velmaro::ui::Dialogs().ExecModal(*window);
}

void MainWindow::puzzleFromPicture() {
  using namespace velmaro;
  // The window opens on the matrix when there is one, else on nothing; the picture's grid goes in as an
  // edit, which "Применить" then writes.
  puzzle::Grid grid = matrixText.Empty() ? puzzle::Grid(1, 1) : puzzle::MatrixGrid(matrixText);
  auto window = std::make_unique<ui::PuzzleWindow>(std::move(grid), PuzzleHostHere(*this), this);
  auto* importing = window->findChild<ui::Importing*>();
  if (!importing || !importing->Run()) return;
  ui::Dialogs().ExecModal(*window);
}
