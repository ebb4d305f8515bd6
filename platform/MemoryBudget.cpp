/*
 * Limits the memory held by work running at once, and supplies two figures for it: a default
 * budget from the kernel and a picture's size read from its header alone. MemoryBudget is a queue
 * of tickets under one mutex; Acquire blocks until its turn comes and its share fits, and each
 * Acquire needs a later Release of the same number of bytes.
 */
#include "platform/MemoryBudget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmaro {

std::optional<std::uint64_t> DefaultMemoryBudget() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> budget;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, meminfo) != nullptr)
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      // The kernel counts in units of 1024 bytes: 8000000 kB gives a budget of 4096000000 bytes.
      budget = static_cast<std::uint64_t>(kib) * 1024 / 2;
      break;
    }
  std::fclose(meminfo);
  return budget;
}

namespace {

// Reads little-endian bytes, highest first. Four bytes are taken as signed, two as unsigned; the
// caller makes sure they lie within b.
std::int64_t Little(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return bytes == 4 ? static_cast<std::int32_t>(v) : static_cast<std::int64_t>(v);
}

std::optional<PictureDimensions> PeekBmp(std::span<const std::uint8_t> b) {
  // The furthest field read is the four-byte height at 22, which ends at byte 26.
  if (b.size() < 26) return std::nullopt;
  const std::int64_t headerSize = Little(b, 14, 4);
  if (headerSize == 12) return PictureDimensions{Little(b, 18, 2), Little(b, 20, 2)};
  if (headerSize < 40) return std::nullopt;
  const std::int64_t height = Little(b, 22, 4);  // negative for top-down rows
  return PictureDimensions{Little(b, 18, 4), height < 0 ? -height : height};
}

std::optional<PictureDimensions> PeekJpeg(std::span<const std::uint8_t> b) {
  if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  for (std::size_t at = 2; at + 4 <= b.size();) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // The length is big-endian and counts its own two bytes but not the marker. FF E0 00 10 at 2
    // has length 16, so the next marker is at 20.
    const std::size_t length = std::size_t{b[at + 2]} << 8 | b[at + 3];
    // Start-of-frame markers, all but DHT, JPG and DAC, which share the range.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > b.size()) return std::nullopt;
      return PictureDimensions{std::int64_t{b[at + 7]} << 8 | b[at + 8],
                               std::int64_t{b[at + 5]} << 8 | b[at + 6]};
    }
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureDimensions> PeekPictureDimensions(std::span<const std::uint8_t> head) {
  if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return PeekBmp(head);
  return PeekJpeg(head);
}

void MemoryBudget::Acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  // Only the ticket being served may go on, so a small share waits behind a large one and cannot
  // starve it. An oversized share can push used_ past budget_; std::min then makes the room left 0
  // instead of letting the unsigned subtraction wrap.
  changed_.wait(lock, [&] {
    return ticket == serving_ && (holders_ == 0 || bytes <= budget_ - std::min(used_, budget_));
  });
  ++serving_;
  used_ += bytes;
  ++holders_;
  changed_.notify_all();  // the next in line may fit too
}

void MemoryBudget::Release(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    used_ -= bytes;
    --holders_;
  }
  // Wakes all waiters, because a single wake-up could reach a thread whose ticket is not next.
  changed_.notify_all();
}

std::uint64_t MemoryBudget::InUse() const {
  const std::lock_guard lock(mutex_);
  return used_;
}

int MemoryBudget::Waiting() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(nextTicket_ - serving_);
}

}  // namespace velmaro
