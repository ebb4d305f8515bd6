#include "files/InputFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

#include "core/Errors.h"
#include "system/Signals.h"

namespace velmaro {

namespace {

// Large enough that a read costs little next to its bytes; small enough that a rule can end the reading
// of /dev/zero or a large file after one piece.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// What a file of unknown size (a pipe, a device) starts with; it grows by doubling.
constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

// A FIFO in a folder rather than a pipe between two programs (standard input through /dev/stdin).
bool IsNamedFifo(int fd) {
  char link[16] = {};
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
  return n < 0 || std::string_view(link, static_cast<std::size_t>(n)).substr(0, 5) != "pipe:";
}

}  // namespace

void InputBytes::Free::operator()(std::uint8_t* p) const { std::free(p); }

InputBytes ReadInputFile(const std::string& path, const InputRules& rules) {
  // Opened without waiting (a FIFO would block in open() until a writer comes, where no stop reaches it);
  // the waits below end at a stop instead.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) throw Error(CannotOpenFileText(path, errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw Error(CannotOpenFileText(path, errno));
  if (S_ISDIR(st.st_mode)) throw Error(CannotOpenFileText(path, EISDIR));
  // A FIFO without a writer reads as ended: wait for one first. (A pipe's writer came with the pipe.)
  if (S_ISFIFO(st.st_mode) && IsNamedFifo(file.fd)) WaitForDescriptor(file.fd, POLLIN);
  auto tooLarge = [&] {
    return Error(rules.tooLargeText.empty() ? texts::kOutOfMemory : rules.tooLargeText);
  };
  const std::uint64_t reported = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (rules.refuseBySize && reported > rules.maxBytes) throw tooLarge();

  // One byte past the cap shows that the cap is passed; nothing beyond it is ever read.
  const std::uint64_t readLimit = rules.maxBytes == UINT64_MAX ? UINT64_MAX : rules.maxBytes + 1;
  InputBytes bytes;
  std::size_t capacity = 0;
  auto grow = [&](std::uint64_t wanted) {
    wanted = std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, 1), readLimit);
    if (wanted > SIZE_MAX) throw tooLarge();
    // Untouched capacity costs address space only: the pages are taken as the bytes arrive.
    void* grown = std::realloc(bytes.data_.get(), static_cast<std::size_t>(wanted));
    if (!grown) throw Error(texts::kOutOfMemory);
    bytes.data_.release();
    bytes.data_.reset(static_cast<std::uint8_t*>(grown));
    capacity = static_cast<std::size_t>(wanted);
  };
  // A regular file is read into room for its reported size (plus one byte to see that it ends there).
  grow(reported > 0 ? reported + 1 : kFirstCapacity);
  for (;;) {
    if (bytes.size_ == capacity) {
      if (capacity >= readLimit) throw tooLarge();
      grow(std::uint64_t{capacity} * 2);
    }
    const std::size_t want = std::min(kPiece, capacity - bytes.size_);
    const ssize_t n = ::read(file.fd, bytes.data_.get() + bytes.size_, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        WaitForDescriptor(file.fd, POLLIN);
        continue;
      }
      throw Error(texts::kStreamReadError);
    }
    const std::size_t fresh = bytes.size_;
    bytes.size_ += static_cast<std::size_t>(n);
    if (rules.endsAt && n > 0) {
      if (const std::optional<std::size_t> end = rules.endsAt(bytes.View(), fresh)) {
        bytes.size_ = std::min(*end, bytes.size_);
        break;
      }
    }
    if (bytes.size_ > rules.maxBytes) throw tooLarge();
    if (n == 0) break;
  }
  if (bytes.size_ > rules.maxBytes) throw tooLarge();
  return bytes;
}

DescriptorCloser::~DescriptorCloser() { ::close(fd); }

}  // namespace velmaro
