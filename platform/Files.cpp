/*
 * Saves a byte string under a path by one of two routes, chosen from what stat finds there.
 * Devices and pipes are opened and written in place; regular files and new names go through a
 * sibling temporary and a rename. Both routes share one write loop, and failures leave as Error
 * exceptions.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Errors.h"

namespace velmaro {

namespace {

// Cleans up on every exit, throws included; fd -1 or an empty path means that part is already
// done.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw Error(CannotCreateFileText(path, EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe (/dev/null, /dev/stdout) cannot be replaced: write into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw Error(CannotCreateFileText(path, errno));
    const bool ok = WriteAllToDescriptor(fd, bytes);
    // close runs first in the condition, so the descriptor is released even after a failed write.
    if (::close(fd) != 0 || !ok) throw Error(texts::kStreamWriteError);
    return;
  }
  if (exists) {
    // Replace the file a link points to, not the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The new bytes go to a temporary file beside the target, which replaces it only when complete.
  TempFile temp;
  // "out/a.bmp" gives "out/.a.bmp.XXXXXX", and plain "a.bmp" gives "./.a.bmp.XXXXXX"; the same
  // folder keeps rename within one filesystem.
  std::string templ = folder + (folder == "." ? "/." : ".") + name + ".XXXXXX";
  temp.fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (temp.fd < 0) throw Error(CannotCreateFileText(path, errno));
  temp.path = templ;
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; mask 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(temp.fd, mode);
  const bool written = WriteAllToDescriptor(temp.fd, bytes);
  const int closed = ::close(temp.fd);
  temp.fd = -1;
  if (!written || closed != 0) throw Error(texts::kStreamWriteError);
  if (::rename(temp.path.c_str(), target.c_str()) != 0) throw Error(CannotCreateFileText(path, errno));
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  temp.path.clear();
}

}  // namespace velmaro
