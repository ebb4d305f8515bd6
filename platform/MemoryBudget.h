#pragma once
// How much memory the inputs converted at once may hold, so that -j never takes more than the machine has.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace velmaro {

// Half of what the kernel says is available (MemAvailable); nullopt when it does not say.
std::optional<std::uint64_t> DefaultMemoryBudget();

// The width and height a picture file's first bytes state (a bitmap's header, a JPEG's frame header),
// without decoding anything; nullopt when those bytes do not state them.
struct PictureDimensions {
  std::int64_t width = 0, height = 0;
};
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
