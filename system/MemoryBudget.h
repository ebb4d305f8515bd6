#pragma once
// How much memory the inputs converted at once may hold, so that -j never takes more than the machine has.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

namespace velmaro {

// Half of what the kernel says is available (MemAvailable); nullopt when it does not say.
std::optional<std::uint64_t> DefaultMemoryBudget();

// The width and height a picture file states (a bitmap's header, a JPEG's frame header wherever its
// markers put it, PNG, GIF, WebP and TIFF headers), without decoding anything; nullopt when the file does
// not state them. `readerBytesPerPixel` is what the format's reader holds beside the picture itself (a
// whole decoded image before the copy, an interlaced PNG's passes).
struct PictureDimensions {
  std::int64_t width = 0, height = 0;
  std::int64_t readerBytesPerPixel = 0;
};
// Reads up to into.size() bytes at `offset`; fewer at the end of the file.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;
std::optional<PictureDimensions> ReadPictureDimensions(const ReadAt& read);
// The same for bytes in memory: no read past them.
std::optional<PictureDimensions> PeekPictureDimensions(std::span<const std::uint8_t> head);

// Inputs take their share in the order they ask and give it back when done; one waits while its share
// does not fit beside the others'. A share larger than the whole budget is granted once nothing else
// holds any, so every input runs in the end.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : budget_(bytes) {}
  void Acquire(std::uint64_t bytes);
  void Release(std::uint64_t bytes);
  std::uint64_t InUse() const;
  int Waiting() const;  // inputs inside Acquire that have not been granted yet

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t budget_;
  std::uint64_t used_ = 0;
  int holders_ = 0;
  std::uint64_t nextTicket_ = 0, serving_ = 0;
};

}  // namespace velmaro
