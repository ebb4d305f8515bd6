// The matrix commands: creation, decoding, black-and-white conversion, matrix files and preview. Each long
// one is its start, the row function of imaging/ inside the frame, and its end.
#include <QFileDialog>
#include <functional>
#include <string>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "imaging/BlackTest.h"
#include "imaging/MatrixRows.h"
#include "ui/main_window/MainWindow.h"
#include "ui/preview_window/PreviewWindow.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/Dialogs.h"

namespace {

void ShowError(const char* text) {
  velmaro::ui::Dialogs().Message(velmaro::ui::MessageKind::Error, QString::fromUtf8(text));
}

// A row body given the threshold, read from the settings window before every row: the slider can move
// during the pump between rows, and a row's pixels must all be tested at one threshold.
template <typename Row>
std::function<void(int y, int width)> AtSliderThreshold(Row row) {
  return [row](int y, int width) { row(y, width, settingsWindow->Threshold()); };
}

}  // namespace

void MainWindow::createMatrix() {
  using namespace velmaro;
  if (ImageIsEmpty()) return ShowError(texts::kNoPicture);
  const Bitmap& start = workingPicture->picture().Get();
  posX = 0;
  posY = 0;
  imaging::ClearForMatrix(matrixText, start);
  progressBar->SetPosition(0);
  progressBar->SetMax(start.Height());

  std::string line;
  LongOperation creation;
  creation.row = AtSliderThreshold([&](int y, int, int threshold) {
    imaging::MatrixRow(workingPicture->picture().Get(), y, threshold, line);
    pixelColor = line.back() == '1' ? 1 : 0;
  });
  creation.progress = ui::ProgressStep::AddOne;
  creation.afterPump = [&] {
    matrixText.AppendLine(line);
    line.clear();
  };
  creation.end = [&] { ShowStatus(QString::fromUtf8(texts::kMatrixReady)); };
  RunLongOperation(creation);
}

void MainWindow::decodeMatrix() {
  using namespace velmaro;
  if (!matrixModeAction->isChecked()) return;
  if (matrixText.Empty()) return ShowError(texts::kNoMatrix);
  // The white picture of the matrix's size in the working picture's own format: what filling it white and
  // setting the size give, made first so that a size beyond the cap changes nothing.
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(matrixText);
  const Bitmap& old = workingPicture->picture().Get();
  Bitmap white(size.width, size.height, old.Format(), old.ColorTable(), old.Masks());
  posY = 0;
  progressBar->SetPosition(0);
  workingPicture->picture().Assign(std::move(white));
  workingPicture->RedrawNow();
  progressBar->SetMax(size.height);

  // The text is consumed line by line; it goes back whole at the end, after a failure too, so that a
  // matrix saved afterwards has all its rows.
  std::string kept(matrixText.Text());
  bool putBack = false;
  LongOperation decoding;
  decoding.row = [&](int y, int width) {
    try {
      imaging::DecodeRow(matrixText, workingPicture->picture().Get(), y);
    } catch (const imaging::DecodeCellError& failed) {
      posX = failed.column;
      if (failed.column > 0) pixelColor = matrixText.Text()[failed.column - 1] == '0' ? kWhite : kBlack;
      throw;
    }
    pixelColor = matrixText.Text()[width - 1] == '0' ? kWhite : kBlack;
  };
  decoding.progress = ui::ProgressStep::RowsDonePlusOne;
  decoding.changesPicture = true;
  decoding.afterPump = [&] { matrixText.DeleteFirstLine(); };
  decoding.end = [&] {
    matrixText.SetText(std::move(kept));
    putBack = true;
    SetStatusText(QString::fromUtf8(texts::kPictureRestored));
    copyPicture->picture().Assign(workingPicture->picture());
    copyPicture->Changed();
    startStatusTimer();
  };
  try {
    RunLongOperation(decoding);
  } catch (...) {
    if (!putBack) matrixText.SetText(std::move(kept));
    throw;
  }
}

void MainWindow::makeBlackWhite() {
  using namespace velmaro;
  if (ImageIsEmpty()) return ShowError(texts::kNoPicture);
  posY = 0;
  progressBar->SetPosition(0);
  progressBar->SetMax(workingPicture->picture().Get().Height());

  LongOperation conversion;
  conversion.row = AtSliderThreshold([&](int y, int width, int threshold) {
    Bitmap& picture = workingPicture->picture().Get();
    pixelColor = imaging::IsDark(picture.Pixel(width - 1, y), threshold) ? kBlack : kWhite;
    imaging::BlackWhiteRow(picture, y, threshold);
  });
  conversion.progress = ui::ProgressStep::RowsDonePlusOne;
  conversion.changesPicture = true;
  conversion.end = [&] { ShowStatus(QString::fromUtf8(texts::kPictureChanged)); };
  RunLongOperation(conversion);
}

void MainWindow::saveMatrix() {
  const std::optional<ChosenFile> file = ChooseFile(*saveMatrixDialog, {QStringLiteral("txt")});
  if (!file) return;
  velmaro::WriteMatrixFile(file->path, matrixText);
}

void MainWindow::openMatrix() {
  const std::optional<ChosenFile> file = ChooseFile(*openMatrixDialog);
  if (file) OpenMatrixPath(file->path);
}

void MainWindow::OpenMatrixPath(const std::string& path) {
  velmaro::MatrixText opened = velmaro::ReadMatrixFile(path);
  if (!(opened == matrixText)) matrixText = std::move(opened);
}

void MainWindow::showPreview() {
  if (matrixText.Empty()) return;
  previewWindow->SetMatrixText(matrixText.Text());
  velmaro::ui::Dialogs().ExecModal(*previewWindow);
}
