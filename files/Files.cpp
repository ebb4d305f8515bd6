#include "files/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "core/Errors.h"
#include "system/Signals.h"

namespace velmaro {

namespace {

constexpr const char* kTemporaryMark = ".velmaro-";
constexpr std::size_t kRandomChars = 6;

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  throw Error(CannotCreateFileText(path, error));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Random enough that other programs cannot guess the next name (O_EXCL settles any clash): the kernel's
// randomness once a process, then a count and the clock, so a batch of small saves asks the kernel once.
std::string RandomChars() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static const std::uint64_t seed = [] {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      value = Mix(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                  (static_cast<std::uint64_t>(::getpid()) << 20));
    }
    return value;
  }();
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t bits =
      Mix(seed ^ Mix(counter.fetch_add(1) ^ (static_cast<std::uint64_t>(now.tv_nsec) << 32)));
  std::string out;
  for (std::size_t i = 0; i < kRandomChars; ++i) {
    out += kAlphabet[bits % (sizeof kAlphabet - 1)];
    bits /= sizeof kAlphabet - 1;
  }
  return out;
}

void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new name is in place already; a file system that cannot flush a folder has nothing to add.
  ::fsync(fd);
  ::close(fd);
}

bool WriteAllAt(int fd, std::string_view bytes) {
  off_t at = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

// Room for `size` bytes from the start, without changing the file's content; false (and the file as it
// was) when the disk has no room.
bool Reserve(int fd, off_t oldSize, off_t size) {
  if (size == 0) return true;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Without fallocate the file grows by what is missing; holes inside it cannot be reserved then.
  if (size <= oldSize) return true;
  const int error = ::posix_fallocate(fd, oldSize, size - oldSize);
  if (error == 0) return true;
  [[maybe_unused]] const int restored = ::ftruncate(fd, oldSize);
  errno = error;  // the reason a save reports
  return false;
}

// False where a rename over the file would be refused although the file may be written: in a folder
// with the sticky bit (/tmp), only the file's or the folder's owner may replace it.
bool MayReplace(const std::string& target, const struct stat& file) {
  struct stat folder {};
  if (::stat(FolderOf(target).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || file.st_uid == me || folder.st_uid == me;
}

// The type of the file system that `fd` is on (statfs's f_type), 0 where it cannot be told.
long FileSystemType(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}

// Whether a replaced file may be held open across the rename on a file system of that type. Local file
// systems free it after the rename either way; a network one (NFS) would move a file that is still open
// out of the way first, leaving the target's name missing between two requests.
bool HoldingKeepsRenameAtomic(long type) {
  switch (static_cast<unsigned long>(type)) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

enum class Mode {
  kDirect,   // not a regular file: written straight
  kReplace,  // a temporary file renamed over the target
  kInPlace,  // the whole content kept until Commit, then written over the target
};

}  // namespace

std::string TemporaryNamePrefix(const std::string& name) {
  const std::size_t room = NAME_MAX - 1 - std::strlen(kTemporaryMark) - kRandomChars;
  std::size_t keep = std::min(name.size(), room);
  // Cut before a UTF-8 character, not inside it, so the name still shows what it is.
  if (keep < name.size())
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string prefix(1, '.');
  prefix.append(name, 0, keep);
  prefix.append(kTemporaryMark);
  return prefix;
}

struct PendingFile::State {
  Mode mode = Mode::kDirect;
  std::string path;    // as the caller named it, for messages
  std::string target;  // the file really written (a link's target)
  std::string temporary;
  int fd = -1;
  bool ownsFd = true;
  bool existed = false;
  struct stat old {};
  std::string held;  // kInPlace: the new content
  SaveBatch* batch = nullptr;
  TemporaryName noted;
  long fileSystem = -1;  // FileSystemType of the temporary file, once asked

  long FileSystem() {
    if (fileSystem == -1)
      fileSystem = batch ? batch->FileSystemTypeOf(FolderOf(target), fd) : FileSystemType(fd);
    return fileSystem;
  }

  void Close() noexcept {
    if (fd >= 0 && ownsFd) ::close(fd);
    fd = -1;
  }
  void Abandon() noexcept {
    Close();
    held.clear();
    held.shrink_to_fit();
    if (!temporary.empty()) {
      ::unlink(temporary.c_str());
      temporary.clear();
    }
    const SignalSafeSection section;
    noted.Forget();
  }

  // False when the folder refuses a new file (then the target is written in place).
  bool CreateTemporary() {
    const std::string prefix = FolderOf(target) + "/" + TemporaryNamePrefix(NameOf(target));
    // A file that replaces another is only readable by us until it takes the old one's mode at Commit.
    const mode_t createMode = existed ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + RandomChars();
      const SignalSafeSection section;
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, createMode);
      if (fd >= 0) {
        temporary = std::move(name);
        noted.Note(temporary.c_str());
        return true;
      }
      if (errno == EEXIST || errno == EINTR) continue;
      if (existed && (errno == EACCES || errno == EPERM)) return false;
      ThrowCannotCreate(path, errno);
    }
    ThrowCannotCreate(path, EEXIST);
  }

  void OpenDirect(bool fifo) {
    for (;;) {
      // A FIFO opened without a reader would block in open() where no signal reaches it: ask again
      // until a reader comes, or a stop.
      fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
      if (fd >= 0) return;
      if (errno == EINTR) continue;
      if (fifo && errno == ENXIO) {
        PauseUnlessStopped(20);
        continue;
      }
      ThrowCannotCreate(path, errno);
    }
  }

  // The first half of a commit by rename: the file becomes what the old one was, and its data starts on
  // its way to the disk, so that flushing many such files after one another waits about once.
  void PrepareReplace() {
    if (existed) {
      // Root may give the file back to its owner; anyone may keep a group they belong to.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
          ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither: the new file stays ours, as any copy the user makes would be.
      }
      ::fchmod(fd, old.st_mode & 07777);
    }
    // A file in memory has no write-back to start.
    if (FileSystem() != TMPFS_MAGIC) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  // 0, or why the data could not be flushed.
  int FlushData() const { return ::fsync(fd) == 0 ? 0 : errno; }

  void FinishReplace(int flushError) {
    if (flushError != 0) throw StreamWriteError(path, flushError);
    const bool hold = existed && HoldingKeepsRenameAtomic(FileSystem());
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw StreamWriteError(path, errno);
    {
      // The replaced file is let go of here, once the rename has unlocked the folder: dropped by the
      // rename itself, its pages would be freed while every other save into that folder waits.
      struct Held {
        int fd;
        ~Held() {
          if (fd >= 0) ::close(fd);
        }
      } replaced{hold ? ::open(target.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW) : -1};
      if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowCannotCreate(path, errno);
    }
    temporary.clear();
    {
      const SignalSafeSection section;
      noted.Forget();
    }
    if (batch)
      batch->NoteFolder(FolderOf(target));
    else
      FlushFolder(FolderOf(target));
  }

  void CommitInPlace() {
    const SignalSafeSection section;  // a half-written file is the one thing a signal must not leave
    struct stat now {};
    if (::fstat(fd, &now) != 0) throw StreamWriteError(path, errno);
    const off_t size = static_cast<off_t>(held.size());
    if (!Reserve(fd, now.st_size, size)) throw StreamWriteError(path, errno);
    const bool written = WriteAllAt(fd, held) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    held.clear();
    held.shrink_to_fit();
    if (::close(fd) != 0 && error == 0) error = errno;
    fd = -1;
    if (error != 0) throw StreamWriteError(path, error);
  }
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

PendingFile::PendingFile(const std::string& path, SaveBatch* batch) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.target = path;
  s.batch = batch;
  if (path.empty()) ThrowCannotCreate(path, ENOENT);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (::stat(path.c_str(), &st) != 0) ThrowCannotCreate(path, errno);
      // Replace the file the link points to, not the link.
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        s.target = real;
        std::free(real);
      }
    }
    s.existed = true;
    s.old = st;
  } else if (errno != ENOENT) {
    ThrowCannotCreate(path, errno);
  }
  if (path.back() == '/' || (s.existed && S_ISDIR(st.st_mode))) ThrowCannotCreate(path, EISDIR);
  if (s.existed && !S_ISREG(st.st_mode)) {
    s.mode = Mode::kDirect;
    s.OpenDirect(S_ISFIFO(st.st_mode));
    return;
  }
  if (s.existed) {
    // A file without any write permission is read-only, for root as well: its owner marked it so.
    if ((st.st_mode & 0222) == 0) ThrowCannotCreate(path, EACCES);
    if (::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) ThrowCannotCreate(path, errno);
  }
  if (!s.existed || (st.st_nlink <= 1 && MayReplace(s.target, st))) {
    s.mode = Mode::kReplace;
    if (s.CreateTemporary()) return;
  }
  s.mode = Mode::kInPlace;
  s.fd = ::open(s.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (s.fd < 0) ThrowCannotCreate(path, errno);
}

PendingFile PendingFile::StandardOutput() {
  auto state = std::make_unique<State>();
  state->path = state->target = "/dev/stdout";
  state->mode = Mode::kDirect;
  state->fd = STDOUT_FILENO;
  state->ownsFd = false;
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    // A description of the pipe of our own may wait without blocking, so a stop ends a wait for a
    // reader that does not read; the shared one stays as the shell gave it.
    const int own = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) {
      state->fd = own;
      state->ownsFd = true;
    }
  }
  return PendingFile(std::move(state));
}

PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    state_ = std::move(other.state_);
  }
  return *this;
}

PendingFile::~PendingFile() { Abandon(); }

void PendingFile::Write(std::string_view bytes) {
  State& s = *state_;
  if (s.mode == Mode::kInPlace) {
    s.held.append(bytes);
    return;
  }
  if (!WriteAllToDescriptor(s.fd, bytes)) throw StreamWriteError(s.path, errno);
}

bool PendingFile::Positioned() const { return state_->mode != Mode::kDirect; }

void PendingFile::SetSize(std::uint64_t size) {
  State& s = *state_;
  if (s.mode == Mode::kDirect) throw std::logic_error("positioned writing to a target written straight");
  if (s.mode == Mode::kInPlace) {
    s.held.resize(size);
    return;
  }
  int result = 0;
  do {
    result = ::ftruncate(s.fd, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw StreamWriteError(s.path, errno);
}

void PendingFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  State& s = *state_;
  if (s.mode == Mode::kInPlace) {
    if (offset > s.held.size() || bytes.size() > s.held.size() - offset)
      throw std::logic_error("positioned write past the size set");
    std::copy(bytes.begin(), bytes.end(), s.held.begin() + static_cast<std::ptrdiff_t>(offset));
    return;
  }
  if (s.mode == Mode::kDirect) throw std::logic_error("positioned writing to a target written straight");
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(s.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw StreamWriteError(s.path, n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

void PendingFile::Commit() {
  State& s = *state_;
  try {
    switch (s.mode) {
      case Mode::kDirect: {
        const bool owned = s.ownsFd;
        const int fd = s.fd;
        s.fd = -1;
        if (owned && ::close(fd) != 0) throw StreamWriteError(s.path, errno);
        break;
      }
      case Mode::kReplace:
        s.PrepareReplace();
        s.FinishReplace(s.FlushData());
        break;
      case Mode::kInPlace:
        s.CommitInPlace();
        break;
    }
  } catch (...) {
    s.Abandon();
    throw;
  }
  state_.reset();
}

void PendingFile::Abandon() noexcept {
  if (!state_) return;
  state_->Abandon();
  state_.reset();
}

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        WaitForDescriptor(fd, POLLOUT);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct SaveBatch::Queue {
  struct Item {
    PendingFile file;
    std::function<void(std::exception_ptr)> done;
    std::exception_ptr error;
  };
  // One thread flushes a group while the saves handed over meanwhile wait for the next one.
  static constexpr std::size_t kThreads = 2;

  std::mutex mutex;
  std::condition_variable work;  // committing threads: saves wait, or the batch finishes
  std::condition_variable room;  // threads handing over saves: the batch holds fewer files
  std::vector<Item> waiting;
  std::size_t holding = 0;  // saves handed over and not yet done, each an open file
  std::size_t idle = 0;     // committing threads waiting for saves
  const std::size_t capacity = Capacity();
  bool finishing = false;
  std::vector<std::thread> threads;
  std::set<std::string> folders;
  std::mutex typesMutex;
  std::map<std::string, long> fileSystemTypes;  // by folder, as its first save found it

  // How many saves the batch may hold, waiting or being committed, each an open file (a committing
  // thread opens two more for a moment: the replaced file and the folder). Half of what the process may
  // still open is left to the inputs and outputs being made, so a low limit (ulimit -n) makes the
  // batch wait instead of its saves failing.
  static std::size_t Capacity() {
    const std::size_t free = FreeDescriptors();
    const std::size_t transient = 2 * kThreads;
    return std::clamp<std::size_t>(free / 2 > transient ? free / 2 - transient : 0, 1, 192);
  }

  void Run() {
    for (;;) {
      std::vector<Item> group;
      {
        std::unique_lock lock(mutex);
        ++idle;
        work.wait(lock, [&] { return finishing || !waiting.empty(); });
        --idle;
        if (waiting.empty()) return;
        // No wait for company: the saves that came while the other thread flushed make the group.
        group.swap(waiting);
      }
      CommitGroup(group);
    }
  }

  void Done(Item& item) {
    item.file.Abandon();
    item.done(item.error);
    {
      const std::lock_guard lock(mutex);
      --holding;
    }
    room.notify_one();
  }

  // The data of every file of the group reaches the disk before any of them takes its name. Flushing
  // the whole file system once costs about what one file's flush does, so a group shares one; a single
  // file flushes only itself, since the other programs' data need not wait for it.
  static void FlushGroup(std::vector<Item>& group, std::vector<int>& flushErrors) {
    std::vector<std::size_t> replaced;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (!group[i].error && group[i].file.state_->mode == Mode::kReplace) replaced.push_back(i);
    if (replaced.size() >= 2) {
      std::vector<dev_t> synced, failed;
      for (const std::size_t i : replaced) {
        const PendingFile::State& s = *group[i].file.state_;
        struct stat st {};
        if (::fstat(s.fd, &st) != 0) continue;
        if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
          synced.push_back(st.st_dev);
          if (::syncfs(s.fd) != 0) failed.push_back(st.st_dev);
        }
        // A failure may be another file's: each file of that file system tells its own.
        if (std::find(failed.begin(), failed.end(), st.st_dev) == failed.end()) flushErrors[i] = -1;
      }
    }
    for (const std::size_t i : replaced)
      flushErrors[i] = flushErrors[i] == -1 ? 0 : group[i].file.state_->FlushData();
  }

  void CommitGroup(std::vector<Item>& group) {
    for (Item& item : group) {
      PendingFile::State& s = *item.file.state_;
      if (s.mode != Mode::kReplace) continue;
      try {
        s.PrepareReplace();
      } catch (...) {
        item.error = std::current_exception();
      }
    }
    std::vector<int> flushErrors(group.size(), 0);  // per save: 0, or why its data is not on the disk
    FlushGroup(group, flushErrors);
    for (std::size_t i = 0; i < group.size(); ++i) {
      Item& item = group[i];
      if (!item.error) {
        try {
          PendingFile::State& s = *item.file.state_;
          if (s.mode == Mode::kReplace) {
            s.FinishReplace(flushErrors[i]);
            item.file.state_.reset();
          } else {
            item.file.Commit();
          }
        } catch (...) {
          item.error = std::current_exception();
        }
      }
      Done(item);
    }
  }
};

SaveBatch::SaveBatch() : queue_(std::make_unique<Queue>()) {}

SaveBatch::~SaveBatch() { Finish(); }

void SaveBatch::Commit(PendingFile file, std::function<void(std::exception_ptr)> done) {
  file.state_->batch = this;
  Queue& q = *queue_;
  bool wake = false;
  {
    std::unique_lock lock(q.mutex);
    q.room.wait(lock, [&] { return q.holding < q.capacity; });
    // The second thread only once the first is busy: a lone save starts one.
    if (q.idle == 0 && q.threads.size() < Queue::kThreads) q.threads.emplace_back([&q] { q.Run(); });
    ++q.holding;
    q.waiting.push_back({std::move(file), std::move(done), nullptr});
    // A committing thread that is awake takes what was added meanwhile.
    wake = q.waiting.size() == 1;
  }
  if (wake) q.work.notify_one();
}

void SaveBatch::Finish() noexcept {
  Queue& q = *queue_;
  std::set<std::string> folders;
  {
    std::unique_lock lock(q.mutex);
    q.finishing = true;
  }
  q.work.notify_all();
  for (std::thread& thread : q.threads) thread.join();
  {
    const std::lock_guard lock(q.mutex);
    q.finishing = false;
    q.threads.clear();
    folders.swap(q.folders);
  }
  for (const std::string& folder : folders) FlushFolder(folder);
  const std::lock_guard lock(q.typesMutex);
  q.fileSystemTypes.clear();
}

long SaveBatch::FileSystemTypeOf(const std::string& folder, int fd) {
  Queue& q = *queue_;
  {
    const std::lock_guard lock(q.typesMutex);
    if (const auto known = q.fileSystemTypes.find(folder); known != q.fileSystemTypes.end())
      return known->second;
  }
  const long type = FileSystemType(fd);
  const std::lock_guard lock(q.typesMutex);
  q.fileSystemTypes.emplace(folder, type);
  return type;
}

void SaveBatch::NoteFolder(const std::string& folder) {
  const std::lock_guard lock(queue_->mutex);
  queue_->folders.insert(folder);
}

std::size_t FreeDescriptors() {
  rlimit limit{};
  rlim_t allowed = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) allowed = limit.rlim_cur;
  std::size_t open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;
  return allowed > open ? static_cast<std::size_t>(allowed) - open : 0;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, SaveBatch* batch) {
  PendingFile file(path, batch);
  file.Write(bytes);
  file.Commit();
}

}  // namespace velmaro
