// The matrix commands: creation, decoding, black-and-white conversion, matrix files and preview. Each long
// one is its start, the row function of imaging/ inside the frame, and its end.
#include <QFileDialog>
#include <functional>
#include <string>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "imaging/BlackTest.h"
#include "imaging/MatrixRows.h"
#include "ui/main_window/Unit1.h"
#include "ui/preview_window/Unit4.h"
#include "ui/settings_window/Unit3.h"
#include "widgets/Dialogs.h"

namespace {

void ShowError(const char* text) {
  velmaro::ui::Dialogs().Message(velmaro::ui::MessageKind::Error, QString::fromUtf8(text));
}

// A row body given the threshold, read from the settings window before every row: the slider can move
// during the pump between rows, and a row's pixels must all be tested at one threshold.
template <typename Row>
std::function<void(int y, int width)> AtSliderThreshold(Row row) {
  return [row](int y, int width) { row(y, width, Form3->Threshold()); };
}

}  // namespace

void TForm1::BitBtn1Click() {
  using namespace velmaro;
  if (ImageIsEmpty()) return ShowError(texts::kNoPicture);
  const Bitmap& start = Image1->picture().Get();
  Unit1::PosX = 0;
  Unit1::PosY = 0;
  imaging::ClearForMatrix(Memo1, start);
  ProgressBar1->SetPosition(0);
  ProgressBar1->SetMax(start.Height());

  std::string line;
  LongOperation creation;
  creation.row = AtSliderThreshold([&](int y, int, int threshold) {
    imaging::MatrixRow(Image1->picture().Get(), y, threshold, line);
    Unit1::PixelColor = line.back() == '1' ? 1 : 0;
  });
  creation.progress = ui::ProgressStep::AddOne;
  creation.afterPump = [&] {
    Memo1.AppendLine(line);
    line.clear();
  };
  creation.end = [&] { ShowStatus(QString::fromUtf8(texts::kMatrixReady)); };
  RunLongOperation(creation);
}

void TForm1::BitBtn2Click() {
  using namespace velmaro;
  if (!N110->isChecked()) return;
  if (Memo1.Empty()) return ShowError(texts::kNoMatrix);
  // The white picture of the matrix's size in the working picture's own format: what filling it white and
  // setting the size give, made first so that a size beyond the cap changes nothing.
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(Memo1);
  const Bitmap& old = Image1->picture().Get();
  Bitmap white(size.width, size.height, old.Format(), old.ColorTable(), old.Masks());
  Unit1::PosY = 0;
  ProgressBar1->SetPosition(0);
  Image1->picture().Assign(std::move(white));
  Image1->RedrawNow();
  ProgressBar1->SetMax(size.height);

  // The text is consumed line by line; it goes back whole at the end, after a failure too, so that a
  // matrix saved afterwards has all its rows.
  std::string kept(Memo1.Text());
  bool putBack = false;
  LongOperation decoding;
  decoding.row = [&](int y, int width) {
    try {
      imaging::DecodeRow(Memo1, Image1->picture().Get(), y);
    } catch (const imaging::DecodeCellError& failed) {
      Unit1::PosX = failed.column;
      if (failed.column > 0) Unit1::PixelColor = Memo1.Text()[failed.column - 1] == '0' ? kWhite : kBlack;
      throw;
    }
    Unit1::PixelColor = Memo1.Text()[width - 1] == '0' ? kWhite : kBlack;
  };
  decoding.progress = ui::ProgressStep::RowsDonePlusOne;
  decoding.changesPicture = true;
  decoding.afterPump = [&] { Memo1.DeleteFirstLine(); };
  decoding.end = [&] {
    Memo1.SetText(std::move(kept));
    putBack = true;
    SetStatusText(QString::fromUtf8(texts::kPictureRestored));
    Image3->picture().Assign(Image1->picture());
    Image3->Changed();
    EnableTimer1();
  };
  try {
    RunLongOperation(decoding);
  } catch (...) {
    if (!putBack) Memo1.SetText(std::move(kept));
    throw;
  }
}

void TForm1::N11Click() {
  using namespace velmaro;
  if (ImageIsEmpty()) return ShowError(texts::kNoPicture);
  Unit1::PosY = 0;
  ProgressBar1->SetPosition(0);
  ProgressBar1->SetMax(Image1->picture().Get().Height());

  LongOperation conversion;
  conversion.row = AtSliderThreshold([&](int y, int width, int threshold) {
    Bitmap& picture = Image1->picture().Get();
    Unit1::PixelColor = imaging::IsDark(picture.Pixel(width - 1, y), threshold) ? kBlack : kWhite;
    imaging::BlackWhiteRow(picture, y, threshold);
  });
  conversion.progress = ui::ProgressStep::RowsDonePlusOne;
  conversion.changesPicture = true;
  conversion.end = [&] { ShowStatus(QString::fromUtf8(texts::kPictureChanged)); };
  RunLongOperation(conversion);
}

void TForm1::N5Click() {
  const std::optional<ChosenFile> file = ChooseFile(*SaveDialog1, {QStringLiteral("txt")});
  if (!file) return;
  velmaro::WriteMatrixFile(file->path, Memo1);
}

void TForm1::N8Click() {
  const std::optional<ChosenFile> file = ChooseFile(*OpenDialog2);
  if (file) OpenMatrixPath(file->path);
}

void TForm1::OpenMatrixPath(const std::string& path) {
  velmaro::MatrixText opened = velmaro::ReadMatrixFile(path);
  if (!(opened == Memo1)) Memo1 = std::move(opened);
}

void TForm1::SpeedButton1Click() {
  if (Memo1.Empty()) return;
  Form4->SetMatrixText(Memo1.Text());
  velmaro::ui::Dialogs().ExecModal(*Form4);
}
