// "Головоломка…" of the main window: the matrix opens in the puzzle window, read as the puzzle commands
// read it, and comes back through "Применить".
#include <QSlider>
#include <memory>

#include "platform/Errors.h"
#include "platform/widgets/Dialogs.h"
#include "puzzle/formats/MatrixGrid.h"
#include "ui/main_window/Unit1.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "ui/settings_window/Unit3.h"

void TForm1::N21Click() {
  using namespace velmaro;
  if (Memo1.Empty()) {
    ui::Dialogs().Message(ui::MessageKind::Error, QString::fromUtf8(texts::kNoMatrix));
    return;
  }
  // A text decoding would refuse throws here, before any window is made.
  puzzle::Grid grid = puzzle::MatrixGrid(Memo1);
  ui::PuzzleHost host;
  host.apply = [this](std::string text) { Memo1.SetText(std::move(text)); };
  host.picture = [this]() -> std::optional<Bitmap> {
    if (ImageIsEmpty()) return std::nullopt;
    return Image1->picture().Get();
  };
  host.makeMatrix = [this](int threshold) {
    Form3->TrackBar1->setValue(threshold);
    BitBtn1Click();
    return std::string(Memo1.Text());
  };
  auto window = std::make_unique<ui::PuzzleWindow>(std::move(grid), std::move(host), this);
  ui::Dialogs().ExecModal(*window);
}
