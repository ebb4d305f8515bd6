/*
 * Keeps a picture's pixels in reference-counted memory and translates between colours and what
 * each pixel format stores. Reading goes from a row through LoadValue, which gives the raw bits,
 * to ColorOfValue; writing goes through ValueOf and then StoreValue. Copies of a Bitmap share one
 * PixelStore, so code that writes into an existing picture calls Detach before it touches a row.
 * Allocate checks the size and derives the stride, so format_, width_ and height_ must be set
 * before it runs. The masks and colour table must also be settled before the white fill, because
 * white itself is stored through them.
 */
#include "core/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "core/Errors.h"

namespace velmaro {

int BitsPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::pf1bit:
      return 1;
    case PixelFormat::pf4bit:
      return 4;
    case PixelFormat::pf8bit:
      return 8;
    case PixelFormat::pf16bit:
      return 16;
    case PixelFormat::pf24bit:
      return 24;
    case PixelFormat::pf32bit:
      return 32;
  }
  // Reached only by a value outside the enumerators, which counts as 24 bits.
  return 24;
}

bool HasColorTable(PixelFormat format) { return BitsPerPixel(format) <= 8; }

namespace {

// One colour channel of a mask format, moved between its own width and 8 bits. Mask 0x7C00 gives
// shift 10 and max 31: a stored 16 widens to (16 * 255 + 15) / 31 = 132, and 132 narrows to (132 *
// 31 + 127) / 255 = 16 again.
struct Channel {
  int shift = 0;
  std::uint64_t max = 0;  // 2^bits - 1
  explicit Channel(std::uint32_t mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  // n-bit value widened to 8 bits: round(v * 255 / max); exact halves cannot occur.
  int Widen(std::uint32_t value) const {
    // A zero mask leaves max at 0, and the division below would fail.
    if (max == 0) return 0;
    const std::uint64_t v = (value >> shift) & max;
    return static_cast<int>((v * 255 + max / 2) / max);
  }
  std::uint32_t Narrow(int c) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(c) * max + 127) / 255) << shift;
  }
};

}  // namespace

namespace {
constexpr std::size_t kMapAbove = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

// Small stores come from calloc and large ones from mmap; both arrive zeroed, so nothing is
// cleared here. Size 0 leaves data_ null. If an allocation fails, mappedSize_ is still 0 and data_
// null, so the destructor has nothing to unmap.
std::shared_ptr<PixelStore> PixelStore::Zeroed(std::size_t size) {
  std::shared_ptr<PixelStore> store(new PixelStore);
  store->size_ = size;
  if (size >= kMapAbove) {
    // Over-map by one huge page so the store can start on a huge-page boundary.
    const std::size_t mapped = size + kHugePage;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(p);
    // Rounds up to the next 2 MiB boundary. The extra huge page in the mapping guarantees that
    // size bytes still fit behind it.
    auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) &
                                                    ~(kHugePage - 1));
    const std::size_t head = static_cast<std::size_t>(aligned - base);
    // Whole 4096-byte pages: a size of 4 MiB + 1 gives 4 MiB + 4096. The unused pages before and
    // after this range go back to the system below, so the destructor has one range to unmap.
    const std::size_t length = (size + 4095) & ~std::size_t{4095};
    if (head) ::munmap(base, head);
    if (mapped - head > length) ::munmap(aligned + length, mapped - head - length);
    ::madvise(aligned, length, MADV_HUGEPAGE);
    store->data_ = aligned;
    store->mappedSize_ = length;
  } else if (size > 0) {
    store->data_ = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!store->data_) throw std::bad_alloc();
  }
  return store;
}

// The new store is separate from the first byte on; an empty source skips memcpy because its data_
// is null.
std::shared_ptr<PixelStore> PixelStore::CopyOf(const PixelStore& other) {
  auto store = Zeroed(other.size_);
  if (other.size_) std::memcpy(store->data_, other.data_, other.size_);
  return store;
}

PixelStore::~PixelStore() {
  if (mappedSize_)
    ::munmap(data_, mappedSize_);
  else
    std::free(data_);
}

Bitmap::Bitmap() : pixels_(PixelStore::Zeroed(0)) {}

// Delegates first, so that format, table, masks and pixels exist when FillWhite asks for the
// stored form of white.
Bitmap::Bitmap(int width, int height, PixelFormat format, std::vector<TColor> colorTable,
               std::optional<ChannelMasks> masks)
    : Bitmap(NoFill{}, width, height, format, std::move(colorTable), masks) {
  FillWhite();
}

Bitmap Bitmap::ForOverwrite(int width, int height, PixelFormat format, std::vector<TColor> colorTable,
                            std::optional<ChannelMasks> masks) {
  return Bitmap(NoFill{}, width, height, format, std::move(colorTable), masks);
}

Bitmap::Bitmap(NoFill, int width, int height, PixelFormat format, std::vector<TColor> colorTable,
               std::optional<ChannelMasks> masks)
    : format_(format), colorTable_(std::move(colorTable)) {
  // Masks are kept for the 16- and 32-bit formats only; for the others the argument is ignored and
  // masks_ stays zero.
  if (format == PixelFormat::pf16bit) masks_ = masks.value_or(ChannelMasks::Default16());
  if (format == PixelFormat::pf32bit) masks_ = masks.value_or(ChannelMasks::Default32());
  if (HasColorTable(format)) {
    const std::size_t capacity = std::size_t{1} << BitsPerPixel(format);
    // Entries that an index of this depth cannot reach are cut off, for example those after the
    // 16th at 4 bits. A shorter table stays short.
    if (colorTable_.size() > capacity) colorTable_.resize(capacity);
  } else {
    colorTable_.clear();
  }
  width_ = width;
  height_ = height;
  Allocate();
}

void Bitmap::Allocate() {
  // The product is taken in 64 bits, where two ints cannot overflow it. The limit also bounds the
  // memory: a row takes at most 4 bytes a pixel, so 2^28 pixels need no more than 1 GiB.
  if (width_ < 0 || height_ < 0 || std::int64_t{width_} * height_ > kMaxPixels)
    throw Error(PictureTooLargeText(width_, height_));
  // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
  // 8 words, 32 bytes.
  stride_ = ((static_cast<std::size_t>(width_) * BitsPerPixel(format_) + 31) / 32) * 4;
  try {
    pixels_ = PixelStore::Zeroed(stride_ * static_cast<std::size_t>(height_));
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
}

void Bitmap::Detach() {
  // The file bytes go even when the pixels are not shared, because they stop matching the picture
  // once it is written to.
  sourceFile_.reset();
  if (pixels_.use_count() > 1) {
    try {
      pixels_ = PixelStore::CopyOf(*pixels_);
    } catch (const std::bad_alloc&) {
      throw Error(texts::kOutOfMemory);
    }
  }
}

// The caller keeps y within the height. Don't hold the pointer across a copy of the bitmap: the
// copy shares the store, and a late write would show in both.
std::uint8_t* Bitmap::MutableScanLine(int y) {
  Detach();
  return pixels_->data() + stride_ * static_cast<std::size_t>(y);
}

std::uint32_t Bitmap::LoadValue(const std::uint8_t* row, int x) const {
  switch (format_) {
    case PixelFormat::pf1bit:
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelFormat::pf4bit:
      // Even x sits in the high half of the byte, odd x in the low half.
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case PixelFormat::pf8bit:
      return row[x];
    case PixelFormat::pf16bit:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case PixelFormat::pf24bit: {
      const std::uint8_t* p = row + 3 * x;
      return p[0] | (p[1] << 8) | (p[2] << 16);  // blue, green, red in memory
    }
    case PixelFormat::pf32bit: {
      std::uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
  return 0;
}

// The inverse of LoadValue. It writes to whatever row it is given, so the caller must have
// detached the picture first. Below 8 bits the byte is read, changed and written back, which keeps
// the neighbouring pixels: at 4 bits, x = 3 replaces the low half of byte 1 and leaves pixel 2
// alone.
void Bitmap::StoreValue(std::uint8_t* row, int x, std::uint32_t value) const {
  switch (format_) {
    case PixelFormat::pf1bit: {
      const int bit = 7 - (x & 7);
      row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1 << bit)) | ((value & 1) << bit));
      break;
    }
    case PixelFormat::pf4bit: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xF << shift)) | ((value & 0xF) << shift));
      break;
    }
    case PixelFormat::pf8bit:
      row[x] = static_cast<std::uint8_t>(value);
      break;
    case PixelFormat::pf16bit:
      row[2 * x] = static_cast<std::uint8_t>(value);
      row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
      break;
    case PixelFormat::pf24bit: {
      std::uint8_t* p = row + 3 * x;
      p[0] = static_cast<std::uint8_t>(value);
      p[1] = static_cast<std::uint8_t>(value >> 8);
      p[2] = static_cast<std::uint8_t>(value >> 16);
      break;
    }
    case PixelFormat::pf32bit:
      std::memcpy(row + 4 * x, &value, 4);
      break;
  }
}

std::uint32_t Bitmap::PackMasked(TColor color) const {
  // With 8-bit channels Narrow returns its argument, so this shortcut gives the same bits without
  // the divisions.
  if (masks_ == ChannelMasks::Default32())
    return static_cast<std::uint32_t>(BlueOf(color) | (GreenOf(color) << 8) | (RedOf(color) << 16));
  return Channel(masks_.red).Narrow(RedOf(color)) | Channel(masks_.green).Narrow(GreenOf(color)) |
         Channel(masks_.blue).Narrow(BlueOf(color));
}

TColor Bitmap::UnpackMasked(std::uint32_t value) const {
  if (masks_ == ChannelMasks::Default32())
    return MakeColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return MakeColor(Channel(masks_.red).Widen(value), Channel(masks_.green).Widen(value),
                   Channel(masks_.blue).Widen(value));
}

std::uint32_t Bitmap::ValueOf(TColor color) const {
  switch (format_) {
    case PixelFormat::pf1bit:
    case PixelFormat::pf4bit:
    case PixelFormat::pf8bit:
      return static_cast<std::uint32_t>(NearestIndex(color));
    case PixelFormat::pf24bit:
      return static_cast<std::uint32_t>(BlueOf(color) | (GreenOf(color) << 8) | (RedOf(color) << 16));
    case PixelFormat::pf16bit:
    case PixelFormat::pf32bit:
      return PackMasked(color);
  }
  return 0;
}

TColor Bitmap::ColorOfValue(std::uint32_t v) const {
  switch (format_) {
    case PixelFormat::pf1bit:
    case PixelFormat::pf4bit:
    case PixelFormat::pf8bit:
      // A stored index may lie past the end of a short table; it reads as black instead of
      // reaching outside the vector.
      return v < colorTable_.size() ? colorTable_[v] : kBlack;
    case PixelFormat::pf24bit:
      return MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    case PixelFormat::pf16bit:
    case PixelFormat::pf32bit:
      return UnpackMasked(v);
  }
  return kBlack;
}

// With table {black, white}, the grey 128, 128, 128 is 49152 from black and 48387 from white, so
// the result is 1. An empty table gives 0.
int Bitmap::NearestIndex(TColor color) const {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < colorTable_.size(); ++i) {
    const long dr = RedOf(colorTable_[i]) - RedOf(color);
    const long dg = GreenOf(colorTable_[i]) - GreenOf(color);
    const long db = BlueOf(colorTable_[i]) - BlueOf(color);
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equal entries; -1 means that none has been measured
    // yet.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

TColor Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kNoColor;
  return ColorOfValue(LoadValue(ScanLine(y), x));
}

void Bitmap::SetPixel(int x, int y, TColor color) {
  // Tested before MutableScanLine, so a write outside neither copies shared pixels nor drops the
  // file bytes.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  StoreValue(MutableScanLine(y), x, ValueOf(color));
}

std::uint32_t Bitmap::WhiteValue() const { return ValueOf(kWhite); }

void Bitmap::FillWhite() {
  Detach();
  // Looked up once, since with a colour table it means a search. Only the first row is then built
  // pixel by pixel; the others are copies of it, padding included.
  const std::uint32_t white = WhiteValue();
  if (height_ == 0 || width_ == 0) return;
  std::uint8_t* first = pixels_->data();
  for (int x = 0; x < width_; ++x) StoreValue(first, x, white);
  for (int y = 1; y < height_; ++y)
    std::memcpy(first + stride_ * static_cast<std::size_t>(y), first, stride_);
}

void Bitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  // Built completely before this picture changes, so an Error for the new size leaves it as it
  // was. The new bitmap has no source file, and the final move therefore drops the old one.
  Bitmap resized(width, height, format_, colorTable_, masks_);
  const int commonWidth = std::min(width, width_);
  const int commonHeight = std::min(height, height_);
  const std::size_t wholeBytes = static_cast<std::size_t>(commonWidth) * BitsPerPixel(format_) / 8;
  for (int y = 0; y < commonHeight; ++y) {
    const std::uint8_t* from = ScanLine(y);
    std::uint8_t* to = resized.pixels_->data() + resized.stride_ * static_cast<std::size_t>(y);
    if (wholeBytes) std::memcpy(to, from, wholeBytes);
    // Pixels in a partly filled last byte are moved singly. For 10 common pixels at 1 bit, memcpy
    // takes pixels 0 to 7 and this loop 8 and 9; copying that byte whole would overwrite white
    // pixels beyond them.
    for (int x = static_cast<int>(wholeBytes * 8 / BitsPerPixel(format_)); x < commonWidth; ++x)
      resized.StoreValue(to, x, LoadValue(from, x));
  }
  *this = std::move(resized);
}

const std::uint8_t* Bitmap::RowBGR(int y, std::uint8_t* scratch) const {
  const std::uint8_t* row = ScanLine(y);
  switch (format_) {
    case PixelFormat::pf24bit:
      // Points into the picture's own store and leaves scratch untouched, so callers must use the
      // returned pointer, not scratch.
      return row;
    case PixelFormat::pf32bit:
      if (masks_ == ChannelMasks::Default32()) {
        for (int x = 0; x < width_; ++x) {
          scratch[3 * x] = row[4 * x];
          scratch[3 * x + 1] = row[4 * x + 1];
          scratch[3 * x + 2] = row[4 * x + 2];
        }
        return scratch;
      }
      // Other masks need UnpackMasked, which the general loop at the end reaches through
      // ColorOfValue.
      break;
    case PixelFormat::pf8bit:
      for (int x = 0; x < width_; ++x) {
        const TColor c = ColorOfValue(row[x]);
        scratch[3 * x] = static_cast<std::uint8_t>(BlueOf(c));
        scratch[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
        scratch[3 * x + 2] = static_cast<std::uint8_t>(RedOf(c));
      }
      return scratch;
    default:
      break;
  }
  for (int x = 0; x < width_; ++x) {
    const TColor c = ColorOfValue(LoadValue(row, x));
    scratch[3 * x] = static_cast<std::uint8_t>(BlueOf(c));
    scratch[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
    scratch[3 * x + 2] = static_cast<std::uint8_t>(RedOf(c));
  }
  return scratch;
}

void Bitmap::WriteRowBGR(int y, const std::uint8_t* bgr) {
  if (y < 0 || y >= height_) return;
  std::uint8_t* row = MutableScanLine(y);
  if (format_ == PixelFormat::pf24bit) {
    std::memcpy(row, bgr, static_cast<std::size_t>(width_) * 3);
    return;
  }
  // Rows of a black-and-white or decoded picture repeat few colours: remember the last one.
  TColor lastColor = kNoColor;
  std::uint32_t lastValue = 0;
  for (int x = 0; x < width_; ++x) {
    const TColor c = MakeColor(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
    // kNoColor is negative and MakeColor of three bytes is not, so the first pixel is always
    // looked up.
    if (c != lastColor) {
      lastColor = c;
      lastValue = ValueOf(c);
    }
    StoreValue(row, x, lastValue);
  }
}

std::string PictureTooLargeText(std::int64_t width, std::int64_t height) {
  return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(Bitmap::kMaxPixels) + ")";
}

}  // namespace velmaro
