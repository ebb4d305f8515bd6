// Files handed to the window rather than chosen in its dialogs: named on the command line, or dropped.
#include <fcntl.h>
#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <array>

#include "codecs/OtherPictures.h"
#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "puzzle/Check.h"
#include "puzzle/formats/MatrixGrid.h"
#include "ui/main_window/MainWindow.h"
#include "ui/puzzle_window/Analysis.h"
#include "widgets/ErrorGuard.h"

namespace {

enum class GivenKind { kMatrix, kPuzzle, kPicture };

// Decided by the file's start. Pictures are told by their signatures first, since a puzzle format's test
// could match compressed bytes by chance; a file that cannot be read goes the picture's way (or the
// matrix's, by its name), whose error then names it.
GivenKind KindOfGivenFile(const std::string& path) {
  std::array<std::uint8_t, 65536> start{};
  ssize_t got = -1;
  if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); fd >= 0) {
    got = ::read(fd, start.data(), start.size());
    ::close(fd);
  }
  const std::span head(start.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  const bool picture = velmaro::IsBitmapContent(head) ||
                       velmaro::OtherPictureFormat(head) != velmaro::OtherPicture::kNone ||
                       (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8);
  if (!head.empty() && !picture &&
      velmaro::puzzle::PuzzleFormatOfFile(head) != velmaro::puzzle::PuzzleFormat::kMatrix)
    return GivenKind::kPuzzle;
  if (path.ends_with(".txt") || (!head.empty() && velmaro::LooksLikeMatrix(head))) return GivenKind::kMatrix;
  return GivenKind::kPicture;
}

QString FileNameOf(const std::string& path) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

// The first local file of a drag; empty when it carries none.
std::string DraggedFile(const QMimeData* data) {
  if (!data) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  return {};
}

}  // namespace

void MainWindow::OpenGivenFile(const std::string& path) {
  switch (KindOfGivenFile(path)) {
    case GivenKind::kPuzzle:
      return OpenPuzzleFile(path);
    case GivenKind::kMatrix:
      return OpenMatrixPath(path);
    case GivenKind::kPicture:
      return OpenPicturePath(path, true);
  }
}

void MainWindow::OpenPuzzleFile(const std::string& path) {
  using namespace velmaro;
  const puzzle::Puzzle read = puzzle::ReadPuzzleFile(path);
  const QString name = FileNameOf(path);
  puzzle::CheckResult found;
  if (!read.goal) {
    const bool ended = RunInBackground(
        [&](const std::atomic<bool>& cancel) {
          puzzle::CheckOptions options;
          options.timeout = ui::kCheckTimeout;
          options.cancel = &cancel;
          found = puzzle::Check(read.clues, options);
        },
        ui::kCheckTimeout);
    if (!ended) return;
  }
  const bool unique = read.goal || found.verdict == puzzle::Verdict::kUniqueLineSolvable ||
                      found.verdict == puzzle::Verdict::kUniqueNeedsSearch;
  if (unique) {
    // The solution takes the matrix's place as a matrix file opened would, so that it stays once the
    // puzzle window is closed: decoding, saving and the puzzle command all work on it.
    puzzle::Grid grid = read.goal ? *read.goal : std::move(found.solution);
    matrixText.SetText(puzzle::MatrixTextOf(grid));
    ShowStatus(QString::fromUtf8(texts::kMatrixReady));
    ShowPuzzleWindow(std::move(grid));
    return;
  }
  const int seconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(ui::kCheckTimeout).count());
  // A solution that is not the only one stays out of the matrix: the user picks it with "Применить".
  const QString keep = QStringLiteral(" Матрица не изменилась: «Применить» запишет в неё решение из окна.");
  switch (found.verdict) {
    case puzzle::Verdict::kSeveral:
      ui::Dialogs().Message(ui::MessageKind::Warning,
                            QStringLiteral("В файле «%1» только подсказки, и у них несколько решений. Окно "
                                           "головоломки показывает одно из них; клетки, где второе решение "
                                           "отличается, отмечены.")
                                    .arg(name) +
                                keep);
      break;
    case puzzle::Verdict::kNoSolution:
      throw Error(QStringLiteral("У подсказок из файла «%1» нет решения: строки и столбцы противоречат друг "
                                 "другу. Ничего не изменилось")
                      .arg(name)
                      .toStdString());
    default:
      if (found.solution.width == 0) {
        const QString why =
            found.undecidedReason == puzzle::UndecidedReason::kTooLarge
                ? QStringLiteral("головоломка слишком велика для перебора")
                : QStringLiteral("за %1 с не нашлось ни одного").arg(QString::number(seconds));
        throw Error(QStringLiteral("Решение подсказок из файла «%1» не найдено: %2. Ничего не изменилось")
                        .arg(name, why)
                        .toStdString());
      }
      ui::Dialogs().Message(
          ui::MessageKind::Warning,
          QStringLiteral("В файле «%1» только подсказки. Решение найдено, но за %2 с не "
                         "выяснилось, единственное ли оно. Окно головоломки показывает его.")
                  .arg(name, QString::number(seconds)) +
              keep);
      break;
  }
  ShowPuzzleWindow(std::move(found.solution));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Refused while an operation runs, like the open commands themselves.
  if (!Refused() && !DraggedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::string path = DraggedFile(event->mimeData());
  if (Refused() || path.empty()) return;
  event->acceptProposedAction();
  // Once the drop is over: an error box shown inside it would keep the dragging program waiting for
  // the drop's end.
  QTimer::singleShot(0, this, [this, path] { velmaro::ui::RunGuarded([&] { OpenGivenFile(path); }); });
}
