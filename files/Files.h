#pragma once
// Whole-file writes in the program's own error texts (reading is files/InputFiles.h), and the one
// writer every save goes through. A save never loses what the user had: the new bytes go to a temporary file
// beside the target
// (".NAME.velmaro-XXXXXX"), flushed to the disk, that replaces the target only when complete. A replaced
// file keeps its mode, owner and group; a file the user may not write is refused, as `cp` refuses it.
// Where a rename cannot keep the file what it is (other hard links, a folder the user may not write),
// the file is written in place once the whole new content is known and its room on the disk reserved.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteSink.h"

namespace velmaro {

class SaveBatch;

// One save in progress. Bytes written to it reach the target's name only at Commit; a save destroyed
// without Commit, failed, or cut by a signal that ends the program leaves the target as it was and no
// temporary file behind. Targets that are no regular file (a FIFO, /dev/null, a terminal) are written
// straight, and waiting on them (a FIFO without a reader, a full pipe) ends at a stop (Stopped).
class PendingFile {
 public:
  // Throws Error("Cannot create file ...") when the target cannot be written: a folder, a read-only file,
  // a dangling symbolic link (which `cp` refuses too, and which could point anywhere), a missing folder.
  // With `batch`, the folder flush after the rename is left to it.
  explicit PendingFile(const std::string& path, SaveBatch* batch = nullptr);
  // The program's standard output, written straight.
  static PendingFile StandardOutput();
  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) noexcept;
  ~PendingFile();

  void Write(std::string_view bytes);  // Error("Stream write error")
  void Write(std::span<const std::uint8_t> bytes) {
    Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Writing content whose size is known before it is made, in any order: SetSize first, then WriteAt for
  // ranges inside it, from several threads at once for ranges that do not overlap; Error("Stream write
  // error") as Write. Only where Positioned(): not for standard output and other targets written straight.
  bool Positioned() const;
  void SetSize(std::uint64_t size);
  void WriteAt(std::uint64_t offset, std::string_view bytes);
  // Makes the written bytes the target's content: Error("Stream write error") or "Cannot create file" when
  // that fails, and the old content stays (except where the file is written in place and the disk fails
  // after room for the new content was reserved).
  void Commit();
  void Abandon() noexcept;

  struct State;

 private:
  friend class SaveBatch;
  explicit PendingFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Many saves at once, made durable together, since flushing each file and its folder on its own costs a
// batch of small files several times its work. The saves handed to Commit are committed on threads of
// the batch's own, each taking every save that waits: the data of such a group reaches the disk by one
// flush of its file system (a group of one flushes only its file), before any of them is renamed; where
// that flush fails, each file is flushed on its own, so a failure is reported for its save alone. No save
// waits for company: a group is what came while the other thread flushed. Each folder is flushed once,
// at Finish. The saves of one batch go to different files. Safe to share between threads.
class SaveBatch {
 public:
  SaveBatch();
  ~SaveBatch();  // Finish()
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

  // `done` is called on a thread of the batch once `file` is committed (nullptr) or has failed (the error,
  // the old file kept). Waits while the batch holds many saves, each an open file: how many follows the
  // limit of open files (RLIMIT_NOFILE).
  void Commit(PendingFile file, std::function<void(std::exception_ptr)> done);
  // Waits until every save handed over is done, then flushes each folder of the batch. Call it once no
  // thread hands over saves any more; the batch may be used again after.
  void Finish() noexcept;
  // A folder that a save of the batch renamed a file in.
  void NoteFolder(const std::string& folder);

 private:
  friend struct PendingFile::State;
  // The file system type (statfs's f_type) of `folder`, asked through `fd`, a file in it, once a batch.
  long FileSystemTypeOf(const std::string& folder, int fd);

  struct Queue;
  std::unique_ptr<Queue> queue_;
};

// How many more files the process may open now (RLIMIT_NOFILE less those open).
std::size_t FreeDescriptors();

// A whole save through PendingFile.
void WriteWholeFile(const std::string& path, std::string_view bytes, SaveBatch* batch = nullptr);
inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                           SaveBatch* batch = nullptr) {
  WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), batch);
}

// Writes every byte to an open descriptor (retrying short writes, waiting while a non-blocking one is
// full); false when the write fails, Stopped when a stop ends the wait.
bool WriteAllToDescriptor(int fd, std::string_view bytes);

// The name a save's temporary file gets in `folder` for a target named `name`, before its random part
// ("XXXXXX"): ".NAME.velmaro-", NAME cut (never inside a UTF-8 character) so the whole stays a valid name.
std::string TemporaryNamePrefix(const std::string& name);

}  // namespace velmaro
