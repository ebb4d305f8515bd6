// The picture slots' commands: keep a copy, restore it, and the picture files.
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include "core/Errors.h"
#include "files/PictureFiles.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/Dialogs.h"

namespace {

// Default extensions of savePictureDialog's filters: bitmap, JPEG.
const QStringList kPictureSuffixes = {QStringLiteral("bmp"), QStringLiteral("jpg")};

QString SuffixAt(const QStringList& suffixes, int index) {
  return index >= 0 && index < suffixes.size() ? suffixes[index] : QString();
}

}  // namespace

std::optional<MainWindow::ChosenFile> MainWindow::ChooseFile(QFileDialog& dialog,
                                                             const QStringList& suffixes) {
  if (!suffixes.isEmpty()) {
    dialog.setDefaultSuffix(SuffixAt(suffixes, velmaro::ui::ChoiceOf(dialog).filterIndex));
  }
  // While it is shown, a change of filter changes the extension a typed name gets.
  const QMetaObject::Connection following =
      suffixes.size() < 2
          ? QMetaObject::Connection()
          : connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixes] {
              dialog.setDefaultSuffix(SuffixAt(suffixes, velmaro::ui::ChoiceOf(dialog).filterIndex));
            });
  const std::optional<velmaro::ui::FileChoice> choice = velmaro::ui::Dialogs().RunFileDialog(dialog);
  disconnect(following);
  if (!choice || choice->path.isEmpty()) return std::nullopt;

  std::string path = QFile::encodeName(choice->path).toStdString();
  const QString suffix = SuffixAt(suffixes, choice->filterIndex);
  if (!suffix.isEmpty() && velmaro::FileExtension(path).empty() && !path.ends_with('/')) {
    path += '.';
    path += QFile::encodeName(suffix).toStdString();
  }
  return ChosenFile{std::move(path), choice->filterIndex};
}

void MainWindow::keepCopy() {
  copyPicture->picture().Assign(workingPicture->picture());
  copyPicture->Changed();
}

void MainWindow::restoreCopy() {
  workingPicture->picture().Assign(copyPicture->picture());
  workingPicture->Changed();
}

void MainWindow::openPicture() {
  const std::optional<ChosenFile> file = ChooseFile(*openPictureDialog);
  if (file) OpenPicturePath(file->path);
}

void MainWindow::OpenPicturePath(const std::string& path, bool byContent) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const bool fewColours = screen && screen->depth() <= 8;
  // Read whole before either slot changes, so a failure leaves both as they were.
  const velmaro::Bitmap opened =
      byContent ? velmaro::OpenPictureByContent(path) : velmaro::OpenPictureFile(path, fewColours);
  workingPicture->picture().Assign(opened);
  workingPicture->Changed();
  copyPicture->picture().Assign(workingPicture->picture());
  copyPicture->Changed();
}

void MainWindow::savePicture() {
  // Nothing to write: say so before asking for a name.
  if (ImageIsEmpty()) {
    velmaro::ui::Dialogs().Message(velmaro::ui::MessageKind::Error,
                                   QString::fromUtf8(velmaro::texts::kNoPicture));
    return;
  }
  const std::optional<ChosenFile> file = ChooseFile(*savePictureDialog, kPictureSuffixes);
  if (!file) return;
  // The filter alone decides the format, whatever the name's extension.
  const auto format =
      file->filterIndex == 1 ? velmaro::PictureFileFormat::Jpeg : velmaro::PictureFileFormat::Bmp;
  velmaro::SavePictureFile(file->path, workingPicture->picture().Get(), format);
}
