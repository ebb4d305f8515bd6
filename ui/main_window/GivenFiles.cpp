// Files handed to the window rather than chosen in its dialogs: named on the command line, or dropped.
#include <fcntl.h>
#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <array>

#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/ErrorGuard.h"

namespace {

// Enough of the file to tell a matrix from a picture; a file that cannot be read goes the picture's way,
// whose error then names it.
bool StartsLikeMatrix(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  std::array<std::uint8_t, 65536> start{};
  const ssize_t got = ::read(fd, start.data(), start.size());
  ::close(fd);
  return got > 0 && velmaro::LooksLikeMatrix(std::span(start.data(), static_cast<std::size_t>(got)));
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
  if (path.ends_with(".txt") || StartsLikeMatrix(path))
    OpenMatrixPath(path);
  else
    OpenPicturePath(path, true);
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
