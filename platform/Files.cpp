#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include "platform/Errors.h"

namespace velmaro {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t maxBytes, const char* tooLargeText) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(CannotOpenFileText(path, errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error(CannotOpenFileText(path, errno));
  if (S_ISDIR(st.st_mode)) throw Error(CannotOpenFileText(path, EISDIR));
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw Error(tooLargeText ? tooLargeText : texts::kOutOfMemory);
  std::vector<std::uint8_t> bytes;
  // Files that report no size (pipes, /proc) are read in chunks up to the cap.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(texts::kStreamReadError);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) throw Error(tooLargeText ? tooLargeText : texts::kOutOfMemory);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  QSaveFile file(QString::fromStdString(path));
  // Writing in place is never wanted: the old file must survive a failed write.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    int err = errno ? errno : EACCES;
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) err = EISDIR;
    else if (!info.absoluteDir().exists()) err = ENOENT;
    throw Error(CannotCreateFileText(path, err));
  }
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    throw Error(texts::kStreamWriteError);
  }
  if (!file.commit()) throw Error(texts::kStreamWriteError);
}

}  // namespace velmaro
