// The sizes picture headers state are read here by hand, a few fields each: the formats' libraries tell a
// size only once a decoder is set up (Qt's readers, libjpeg reading every marker's contents), and this
// runs for every input of a batch before anything else is loaded.
#include "system/MemoryBudget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace velmaro {

std::optional<std::uint64_t> DefaultMemoryBudget() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> budget;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, meminfo) != nullptr)
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      budget = static_cast<std::uint64_t>(kib) * 1024 / 2;
      break;
    }
  std::fclose(meminfo);
  return budget;
}

namespace {

// A window on the file, refilled where a read falls outside it: walking a JPEG's markers or a TIFF's
// entries costs one read per window, not one per marker.
class Window {
 public:
  explicit Window(const ReadAt& read) : read_(read) {}

  // The `count` bytes at `at` (count <= kSize), or nullptr when the file ends before them.
  const std::uint8_t* At(std::uint64_t at, std::size_t count) {
    if (at < start_ || at + count > start_ + filled_) {
      start_ = at;
      filled_ = read_(at, std::span<std::uint8_t>(bytes_));
    }
    return at + count <= start_ + filled_ ? bytes_ + (at - start_) : nullptr;
  }

  static constexpr std::size_t kSize = 16 << 10;

 private:
  const ReadAt& read_;
  std::uint8_t bytes_[kSize];
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

std::uint64_t Number(const std::uint8_t* b, int bytes, bool little) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[little ? bytes - 1 - i : i];
  return v;
}

std::optional<PictureDimensions> BmpSize(Window& file) {
  const std::uint8_t* b = file.At(0, 26);
  if (!b) return std::nullopt;
  const auto headerSize = static_cast<std::int64_t>(Number(b + 14, 4, true));
  if (headerSize == 12)
    return PictureDimensions{static_cast<std::int64_t>(Number(b + 18, 2, true)),
                             static_cast<std::int64_t>(Number(b + 20, 2, true))};
  if (headerSize < 40) return std::nullopt;
  const std::int64_t height = static_cast<std::int32_t>(Number(b + 22, 4, true));  // negative: top-down
  return PictureDimensions{static_cast<std::int32_t>(Number(b + 18, 4, true)), height < 0 ? -height : height};
}

// The frame header, wherever the markers before it put it; their contents are never read.
std::optional<PictureDimensions> JpegSize(Window& file) {
  std::uint64_t at = 2;
  for (;;) {
    const std::uint8_t* b = file.At(at, 4);
    if (!b || b[0] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length of their own
      at += 2;
      continue;
    }
    // Start-of-frame markers, all but DHT, JPG and DAC, which share the range.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      const std::uint8_t* frame = file.At(at, 9);
      if (!frame) return std::nullopt;
      return PictureDimensions{static_cast<std::int64_t>(Number(frame + 7, 2, false)),
                               static_cast<std::int64_t>(Number(frame + 5, 2, false))};
    }
    const std::uint64_t length = Number(b + 2, 2, false);
    if (length < 2 || marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
    at += 2 + length;
  }
}

std::optional<PictureDimensions> PngSize(Window& file) {
  const std::uint8_t* b = file.At(0, 29);
  if (!b || std::memcmp(b + 12, "IHDR", 4) != 0) return std::nullopt;
  // An interlaced picture is read whole, at 4 bytes a pixel, before it is copied.
  return PictureDimensions{static_cast<std::int64_t>(Number(b + 16, 4, false)),
                           static_cast<std::int64_t>(Number(b + 20, 4, false)), b[28] != 0 ? 4 : 0};
}

// Qt's readers of these formats decode into an image of 4 bytes a pixel before it is copied.
constexpr std::int64_t kQtImageBytesPerPixel = 4;

std::optional<PictureDimensions> GifSize(Window& file) {
  const std::uint8_t* b = file.At(0, 10);
  if (!b) return std::nullopt;
  return PictureDimensions{static_cast<std::int64_t>(Number(b + 6, 2, true)),
                           static_cast<std::int64_t>(Number(b + 8, 2, true)), kQtImageBytesPerPixel};
}

std::optional<PictureDimensions> WebpSize(Window& file) {
  const std::uint8_t* b = file.At(0, 30);
  if (!b) return std::nullopt;
  const auto size = [&](std::uint64_t width, std::uint64_t height) {
    return PictureDimensions{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
                             kQtImageBytesPerPixel};
  };
  const std::uint8_t* data = b + 20;
  if (std::memcmp(b + 12, "VP8 ", 4) == 0 && data[3] == 0x9D && data[4] == 0x01 && data[5] == 0x2A)
    return size(Number(data + 6, 2, true) & 0x3FFF, Number(data + 8, 2, true) & 0x3FFF);
  if (std::memcmp(b + 12, "VP8L", 4) == 0 && data[0] == 0x2F) {
    const std::uint64_t bits = Number(data + 1, 4, true);
    return size((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(b + 12, "VP8X", 4) == 0)
    return size(Number(data + 4, 3, true) + 1, Number(data + 7, 3, true) + 1);
  return std::nullopt;
}

// The first directory's width and length, in classic TIFF or BigTIFF.
std::optional<PictureDimensions> TiffSize(Window& file) {
  const std::uint8_t* b = file.At(0, 16);
  if (!b) return std::nullopt;
  const bool little = b[0] == 'I';
  const bool big = Number(b + 2, 2, little) == 43;
  const std::uint64_t directory = big ? Number(b + 8, 8, little) : Number(b + 4, 4, little);
  const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueAt = big ? 12 : 8;
  const std::uint8_t* count = file.At(directory, static_cast<std::size_t>(countBytes));
  if (!count) return std::nullopt;
  const std::uint64_t entries = Number(count, countBytes, little);
  std::int64_t width = 0, height = 0;
  for (std::uint64_t i = 0; i < entries && i < 4096 && !(width && height); ++i) {
    const std::uint8_t* entry = file.At(directory + static_cast<std::uint64_t>(countBytes) + i * entryBytes,
                                        static_cast<std::size_t>(entryBytes));
    if (!entry) return std::nullopt;
    const std::uint64_t tag = Number(entry, 2, little), type = Number(entry + 2, 2, little);
    if (tag != 256 && tag != 257) continue;
    const std::uint64_t value = type == 3    ? Number(entry + valueAt, 2, little)
                                : type == 4  ? Number(entry + valueAt, 4, little)
                                : type == 16 ? Number(entry + valueAt, 8, little)
                                             : 0;
    const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::uint64_t{1} << 40));
    (tag == 256 ? width : height) = clamped;
  }
  if (!width || !height) return std::nullopt;
  return PictureDimensions{width, height, kQtImageBytesPerPixel};
}

}  // namespace

std::optional<PictureDimensions> ReadPictureDimensions(const ReadAt& read) {
  Window file(read);
  const auto starts = [&](std::string_view signature) {
    return file.At(0, signature.size()) &&
           std::memcmp(file.At(0, signature.size()), signature.data(), signature.size()) == 0;
  };
  if (starts("BM")) return BmpSize(file);
  if (starts("\xFF\xD8")) return JpegSize(file);
  if (starts("\x89PNG\r\n\x1a\n")) return PngSize(file);
  if (starts("GIF87a") || starts("GIF89a")) return GifSize(file);
  if (starts("RIFF") && file.At(8, 4) && std::memcmp(file.At(8, 4), "WEBP", 4) == 0) return WebpSize(file);
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
      starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
    return TiffSize(file);
  return std::nullopt;
}

std::optional<PictureDimensions> PeekPictureDimensions(std::span<const std::uint8_t> head) {
  return ReadPictureDimensions([head](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= head.size()) return 0;
    const std::size_t n = std::min<std::size_t>(into.size(), head.size() - static_cast<std::size_t>(offset));
    std::memcpy(into.data(), head.data() + offset, n);
    return n;
  });
}

void MemoryBudget::Acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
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
