#pragma once
// The picture a slot holds: size, pixel format, colour table and pixels, shared between copies until
// one of them changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmaro {

// 0x00BBGGRR; -1 is "no colour" (a read outside a picture), whose channels read as 255.
using TColor = std::int32_t;
inline constexpr TColor kNoColor = -1;
inline constexpr TColor kBlack = 0x000000;
inline constexpr TColor kWhite = 0xFFFFFF;
constexpr int RedOf(TColor c) { return c & 0xFF; }
constexpr int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor MakeColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }

enum class PixelFormat { pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit };
int BitsPerPixel(PixelFormat format);
bool HasColorTable(PixelFormat format);

// Channel masks of the 16- and 32-bit formats (each contiguous and non-zero).
struct ChannelMasks {
  std::uint32_t red = 0, green = 0, blue = 0;
  static ChannelMasks Default16() { return {0x7C00, 0x03E0, 0x001F}; }
  static ChannelMasks Default32() { return {0xFF0000, 0x00FF00, 0x0000FF}; }
  bool operator==(const ChannelMasks&) const = default;
};

// Zero-filled pixel memory; large stores are mapped with transparent huge pages, which saves most of the
// page faults of a photo-sized picture.
class PixelStore {
 public:
  static std::shared_ptr<PixelStore> Zeroed(std::size_t size);
  static std::shared_ptr<PixelStore> CopyOf(const PixelStore& other);
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;
  ~PixelStore();
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  PixelStore() = default;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mappedSize_ = 0;  // non-zero when mapped rather than from the heap
};

// The error of a picture above Bitmap::kMaxPixels, whoever finds it.
std::string PictureTooLargeText(std::int64_t width, std::int64_t height);

class Bitmap {
 public:
  // Pictures above this many pixels are refused before their pixels are allocated.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

  Bitmap();  // 0 x 0, 24 bits
  // Pixels start white. Throws Error when the size is negative, above kMaxPixels or cannot be allocated.
  Bitmap(int width, int height, PixelFormat format = PixelFormat::pf24bit,
         std::vector<TColor> colorTable = {}, std::optional<ChannelMasks> masks = std::nullopt);

  // The same, with the pixels left unspecified (row padding zero): for readers that write every row.
  static Bitmap ForOverwrite(int width, int height, PixelFormat format = PixelFormat::pf24bit,
                             std::vector<TColor> colorTable = {},
                             std::optional<ChannelMasks> masks = std::nullopt);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  PixelFormat Format() const { return format_; }
  const std::vector<TColor>& ColorTable() const { return colorTable_; }
  const ChannelMasks& Masks() const { return masks_; }
  std::size_t Stride() const { return stride_; }  // bytes per row, a multiple of 4

  TColor Pixel(int x, int y) const;           // kNoColor outside
  void SetPixel(int x, int y, TColor color);  // nearest table entry for colour tables; nothing outside

  // New size; the common area keeps its pixels (anchored top left), new pixels are white.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void FillWhite();

  // Raw rows, top row first, in the picture's own format.
  const std::uint8_t* ScanLine(int y) const {
    return pixels_->data() + stride_ * static_cast<std::size_t>(y);
  }
  std::uint8_t* MutableScanLine(int y);  // gives this picture its own pixels and forgets the file bytes

  // Row y as 3 bytes per pixel, blue, green, red. For 24 bits this is the row itself; other formats are
  // converted into `scratch` (3 x width bytes).
  const std::uint8_t* RowBGR(int y, std::uint8_t* scratch) const;
  // Writes row y from 3 bytes per pixel, blue, green, red, as the format stores it.
  void WriteRowBGR(int y, const std::uint8_t* bgr);

  // Nearest colour-table index by squared RGB distance, the first on ties.
  int NearestIndex(TColor color) const;
  // The stored form of a colour in a 16/32-bit mask format, and back.
  std::uint32_t PackMasked(TColor color) const;
  TColor UnpackMasked(std::uint32_t value) const;

  // The file bytes a run-length picture was read from, kept until the first change.
  const std::shared_ptr<const std::vector<std::uint8_t>>& SourceFile() const { return sourceFile_; }
  void SetSourceFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    sourceFile_ = std::move(bytes);
  }

  bool SharesPixelsWith(const Bitmap& other) const { return pixels_ == other.pixels_; }

 private:
  struct NoFill {};
  Bitmap(NoFill, int width, int height, PixelFormat format, std::vector<TColor> colorTable,
         std::optional<ChannelMasks> masks);
  void Detach();
  void Allocate();
  std::uint32_t WhiteValue() const;
  void StoreValue(std::uint8_t* row, int x, std::uint32_t value) const;
  std::uint32_t LoadValue(const std::uint8_t* row, int x) const;
  std::uint32_t ValueOf(TColor color) const;   // what the format stores for a colour
  TColor ColorOfValue(std::uint32_t v) const;  // and back

  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::pf24bit;
  std::vector<TColor> colorTable_;
  ChannelMasks masks_;
  std::size_t stride_ = 0;
  std::shared_ptr<PixelStore> pixels_;
  std::shared_ptr<const std::vector<std::uint8_t>> sourceFile_;
};

// A picture slot: nothing, or one bitmap. Any access to the bitmap first puts a 0 x 0 one into an
// empty slot.
class Picture {
 public:
  bool HoldsNothing() const { return !bitmap_; }
  Bitmap& Get() {
    if (!bitmap_) bitmap_.emplace();
    return *bitmap_;
  }
  void Assign(const Picture& other) { bitmap_ = other.bitmap_; }
  void Assign(const Bitmap& bitmap) { bitmap_ = bitmap; }
  void Clear() { bitmap_.reset(); }
  const Bitmap* Peek() const { return bitmap_ ? &*bitmap_ : nullptr; }  // no 0 x 0 put in

 private:
  std::optional<Bitmap> bitmap_;
};

}  // namespace velmaro
