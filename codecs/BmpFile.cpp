#include "codecs/BmpFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "core/Errors.h"

namespace velmaro {

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Headers from this size on (V2 and later) hold the masks themselves; shorter ones are followed by them.
constexpr std::uint32_t kHeaderWithMasksSize = 52;
constexpr std::uint64_t kMasksOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr int kMaxSide = 65535;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

[[noreturn]] void NotValid() { throw Error(texts::kBitmapNotValid); }
[[noreturn]] void EndsEarly() { throw Error(texts::kStreamReadError); }

// Little-endian fields at absolute offsets; a field past the end means the headers are not whole.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> file) : file_(file) {}
  std::uint16_t U16(std::uint64_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>(file_[at] | (file_[at + 1] << 8));
  }
  std::uint32_t U32(std::uint64_t at) const {
    Need(at, 4);
    return static_cast<std::uint32_t>(file_[at]) | (static_cast<std::uint32_t>(file_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(file_[at + 2]) << 16) |
           (static_cast<std::uint32_t>(file_[at + 3]) << 24);
  }
  std::int32_t I32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }

 private:
  void Need(std::uint64_t at, std::uint64_t n) const {
    if (at > file_.size() || file_.size() - at < n) NotValid();
  }
  std::span<const std::uint8_t> file_;
};

struct Layout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  PixelFormat format = PixelFormat::pf24bit;
  std::vector<TColor> colorTable;
  ChannelMasks masks;
  std::uint64_t dataOffset = 0;
};

bool IsContiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

ChannelMasks ReadMasks(const Fields& fields, std::uint64_t at, int bitCount) {
  const ChannelMasks masks{fields.U32(at), fields.U32(at + 4), fields.U32(at + 8)};
  const std::uint64_t usable = (std::uint64_t{1} << bitCount) - 1;
  for (std::uint32_t mask : {masks.red, masks.green, masks.blue})
    if (!IsContiguous(mask) || mask > usable) NotValid();
  if ((masks.red & masks.green) | (masks.red & masks.blue) | (masks.green & masks.blue)) NotValid();
  return masks;
}

PixelFormat FormatOf(int bitCount) {
  switch (bitCount) {
    case 1:
      return PixelFormat::pf1bit;
    case 4:
      return PixelFormat::pf4bit;
    case 8:
      return PixelFormat::pf8bit;
    case 16:
      return PixelFormat::pf16bit;
    case 24:
      return PixelFormat::pf24bit;
    case 32:
      return PixelFormat::pf32bit;
    default:
      NotValid();
  }
}

Layout ReadLayout(std::span<const std::uint8_t> file) {
  const Fields fields(file);
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') NotValid();
  const std::uint64_t dataOffset = fields.U32(10);
  const std::uint32_t headerSize = fields.U32(14);
  if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) NotValid();
  const bool core = headerSize == kCoreHeaderSize;

  Layout layout;
  std::int64_t width = 0, height = 0;
  int planes = 0;
  std::uint64_t tableEntries = 0;
  if (core) {
    width = fields.U16(18);
    height = fields.U16(20);
    planes = fields.U16(22);
    layout.bitCount = fields.U16(24);
    if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 && layout.bitCount != 24)
      NotValid();
  } else {
    width = fields.I32(18);
    height = fields.I32(22);
    planes = fields.U16(26);
    layout.bitCount = fields.U16(28);
    layout.compression = fields.U32(30);
    tableEntries = fields.U32(46);
  }
  if (planes != 1) NotValid();
  layout.format = FormatOf(layout.bitCount);
  // Negative heights mark top-down rows; 64-bit arithmetic keeps INT32_MIN out of reach of overflow.
  layout.topDown = height < 0;
  height = height < 0 ? -height : height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) NotValid();
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);

  std::uint64_t tableOffset = kFileHeaderSize + headerSize;
  switch (layout.compression) {
    case kRgb:
      if (layout.format == PixelFormat::pf16bit) layout.masks = ChannelMasks::Default16();
      if (layout.format == PixelFormat::pf32bit) layout.masks = ChannelMasks::Default32();
      break;
    case kRle8:
    case kRle4:
      // Run-length rows are always stored bottom-up.
      if (layout.bitCount != (layout.compression == kRle8 ? 8 : 4) || layout.topDown) NotValid();
      break;
    case kBitFields:
      if (layout.bitCount != 16 && layout.bitCount != 32) NotValid();
      if (headerSize < kHeaderWithMasksSize) {
        layout.masks = ReadMasks(fields, tableOffset, layout.bitCount);
        tableOffset += 12;
      } else {
        layout.masks = ReadMasks(fields, kMasksOffset, layout.bitCount);
      }
      break;
    default:
      NotValid();
  }

  if (layout.bitCount <= 8) {
    const std::uint64_t capacity = std::uint64_t{1} << layout.bitCount;
    const std::uint64_t entrySize = core ? 3 : 4;
    if (core) {
      // The core header has no count: a table cut short by the data offset holds what fits before it.
      if (dataOffset < tableOffset + entrySize) NotValid();
      tableEntries = std::min(capacity, (dataOffset - tableOffset) / entrySize);
    }
    if (tableEntries == 0) tableEntries = capacity;
    if (tableEntries > capacity) NotValid();
    const std::uint64_t tableEnd = tableOffset + tableEntries * entrySize;
    if (tableEnd > file.size() || tableEnd > dataOffset) NotValid();
    layout.colorTable.resize(tableEntries);
    for (std::uint64_t i = 0; i < tableEntries; ++i) {
      const std::uint8_t* entry = file.data() + tableOffset + i * entrySize;
      layout.colorTable[i] = MakeColor(entry[2], entry[1], entry[0]);
    }
  } else if (tableOffset > dataOffset) {
    // A table of a 16/24/32-bit file is only a hint for palette displays; it is skipped unread.
    NotValid();
  }
  if (dataOffset > file.size()) NotValid();
  layout.dataOffset = dataOffset;
  return layout;
}

std::uint64_t RowStride(const Layout& layout) {
  return (std::uint64_t(layout.width) * layout.bitCount + 31) / 32 * 4;
}

void CheckPixelCount(const Layout& layout) {
  if (std::int64_t{layout.width} * layout.height > Bitmap::kMaxPixels)
    throw Error(PictureTooLargeText(layout.width, layout.height));
}

// Indexes of a row of `width` pixels against a table shorter than the format allows.
bool IndexesFit(const std::uint8_t* row, int width, int bitCount, std::size_t tableSize) {
  for (int x = 0; x < width; ++x) {
    unsigned index = 0;
    switch (bitCount) {
      case 1:
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        break;
      default:
        index = row[x];
        break;
    }
    if (index >= tableSize) return false;
  }
  return true;
}

// The pixel rows of an uncompressed file, `available` bytes of them present; rows(first, count) gives
// the bytes of file rows first..first + count - 1, which BandRows says how many to ask for at a time.
std::uint64_t RowBytes(const Layout& layout) {
  return (std::uint64_t(layout.width) * layout.bitCount + 7) / 8;
}

// The last row's padding is often left out by writers; everything else must be there before the pixels
// are allocated.
void CheckUncompressed(const Layout& layout, std::uint64_t available) {
  if (available < RowStride(layout) * (layout.height - 1) + RowBytes(layout)) EndsEarly();
  CheckPixelCount(layout);
}

// A table shorter than the pixels' indexes can reach: every row must be checked before any is used.
bool IndexesNeedCheck(const Layout& layout) {
  return layout.bitCount <= 8 && layout.colorTable.size() < (std::size_t{1} << layout.bitCount);
}

template <typename Rows>
Bitmap ReadUncompressed(const Layout& layout, std::uint64_t available, std::uint64_t bandRows,
                        const Rows& rows) {
  const std::uint64_t stride = RowStride(layout);
  const std::uint64_t rowBytes = RowBytes(layout);
  CheckUncompressed(layout, available);

  const bool checkIndexes = IndexesNeedCheck(layout);
  Bitmap bitmap(layout.width, layout.height, layout.format, layout.colorTable, layout.masks);
  for (int first = 0; first < layout.height;) {
    const int count = static_cast<int>(std::min<std::uint64_t>(bandRows, layout.height - first));
    const std::uint8_t* band = rows(first, count);
    for (int fileRow = first; fileRow < first + count; ++fileRow) {
      const std::uint8_t* from = band + stride * (fileRow - first);
      if (checkIndexes && !IndexesFit(from, layout.width, layout.bitCount, layout.colorTable.size()))
        NotValid();
      const int y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
      std::memcpy(bitmap.MutableScanLine(y), from, rowBytes);
    }
    first += count;
  }
  return bitmap;
}

// Run-length codes, from the file's bytes held whole or read a window at a time from a reader.
class CodeSource {
 public:
  explicit CodeSource(std::span<const std::uint8_t> data) : at_(data.data()), have_(data.size()) {}
  CodeSource(const RowReader& read, std::uint64_t from, std::uint64_t to)
      : read_(&read), next_(from), left_(to - from), window_(kWindowBytes) {}

  // Makes up to `n` bytes available at Data(): fewer only where the codes end.
  std::size_t Ensure(std::size_t n) {
    if (have_ < n && left_ > 0) {
      if (have_ > 0) std::memmove(window_.data(), at_, have_);
      const auto fresh = static_cast<std::size_t>(std::min<std::uint64_t>(left_, window_.size() - have_));
      if (!(*read_)(next_, std::span<std::uint8_t>(window_.data() + have_, fresh))) EndsEarly();
      next_ += fresh;
      left_ -= fresh;
      at_ = window_.data();
      have_ += fresh;
    }
    return std::min(n, have_);
  }
  const std::uint8_t* Data() const { return at_; }
  void Skip(std::size_t n) {
    at_ += n;
    have_ -= n;
  }

 private:
  static constexpr std::size_t kWindowBytes = std::size_t{256} << 10;  // far more than one code takes
  const std::uint8_t* at_ = nullptr;
  std::size_t have_ = 0;
  const RowReader* read_ = nullptr;
  std::uint64_t next_ = 0, left_ = 0;
  std::vector<std::uint8_t> window_;
};

// Decodes RLE8 and RLE4 codes into the rows that rowAt(fileRow) gives (file rows count from the bottom),
// which start as table entry 0, the colour of every pixel that the codes skip. Rows are asked for
// bottom row first, each once, and must hold RowStride bytes.
template <typename RowAt>
class RunLengthDecoder {
 public:
  // `store`: false to check the codes alone (the rows' bytes then mean nothing).
  RunLengthDecoder(CodeSource& codes, const Layout& layout, const RowAt& rowAt, bool store)
      : codes_(codes),
        rowAt_(rowAt),
        width_(layout.width),
        height_(layout.height),
        rowBytes_(static_cast<int>(RowStride(layout))),
        isRle4_(layout.compression == kRle4),
        tableSize_(layout.colorTable.size()),
        store_(store) {}

  void Run() {
    SelectRow();
    for (;;) {
      if (!isRle4_) EncodedRuns();
      if (codes_.Ensure(2) < 2) {
        if (!Complete()) EndsEarly();
        Clean();
        return;
      }
      const int count = codes_.Data()[0];
      const int code = codes_.Data()[1];
      codes_.Skip(2);
      if (count > 0) {
        Encoded(count, code);
      } else if (code == 0) {  // end of line
        Clean();
        x_ = 0;
        if (y_ < height_) ++y_;
        SelectRow();
      } else if (code == 1) {  // end of bitmap
        Clean();
        return;
      } else if (code == 2) {  // delta: move right and up, skipping pixels
        if (codes_.Ensure(2) < 2) EndsEarly();
        const int dx = codes_.Data()[0];
        const int dy = codes_.Data()[1];
        codes_.Skip(2);
        if (x_ + dx > width_ || y_ + dy > height_) NotValid();
        Clean();
        x_ += dx;
        if (dy > 0) {
          y_ += dy;
          SelectRow();
        }
      } else {
        Absolute(code);
      }
    }
  }

 private:
  bool Complete() const { return y_ >= height_ || (y_ == height_ - 1 && x_ == width_); }

  void SelectRow() {
    row_ = y_ < height_ ? rowAt_(y_) : nullptr;
    dirty_ = 0;
  }

  // RLE8 files of photos are mostly short runs, a code for one or two pixels: they are taken in a tight
  // loop, each stored as 16 bytes at once where the row has room. The bytes stored past a run are made
  // entry 0 again (Clean) before anything can leave them. Anything else is left to Run.
  void EncodedRuns() {
    if (row_ == nullptr) return;
    for (;;) {
      const std::size_t have = codes_.Ensure(kRunWindow);
      const std::uint8_t* p = codes_.Data();
      const std::uint8_t* const end = p + have;
      // Locals: a byte stored through row_ could otherwise be any member, read again after it.
      std::uint8_t* const row = row_;
      const int width = width_, rowBytes = rowBytes_;
      const unsigned tableSize = static_cast<unsigned>(std::min<std::size_t>(tableSize_, 256));
      int x = x_, dirty = dirty_;
      // Four codes at a time in the 16-bit lanes of a word, count in the low byte, value in the high one.
      constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFULL, kOnes = 0x0001000100010001ULL;
      constexpr std::uint64_t kTops = 0x8000800080008000ULL;
      const std::uint64_t tooHigh = kOnes * (0x8000 - tableSize);  // + value sets bit 15 from tableSize on
      const std::uint64_t over16 = kOnes * (0x8000 - 17);          // + count sets bit 15 above 16
      const auto lanes = [&](const std::uint8_t* at, std::uint64_t& counts, std::uint64_t& values) {
        std::uint64_t codes = 0;
        std::memcpy(&codes, at, 8);
        if constexpr (std::endian::native == std::endian::big) codes = __builtin_bswap64(codes);
        counts = codes & kLow;
        values = (codes >> 8) & kLow;
        return ((counts - kOnes) & kTops) == 0;  // no escape among them
      };
      if (!store_) {
        // Counts only add up: the row's end needs checking once for the whole sequence.
        unsigned highest = 0;
        for (std::uint64_t counts = 0, values = 0; end - p >= 8 && lanes(p, counts, values); p += 8) {
          if (((values + tooHigh) & kTops) != 0) NotValid();
          x += static_cast<int>((counts * kOnes) >> 48);
        }
        for (; end - p >= 2 && p[0] != 0; p += 2) {
          x += p[0];
          highest = std::max<unsigned>(highest, p[1]);
        }
        if (x > width || highest >= tableSize) NotValid();
      }
      for (std::uint64_t counts = 0, values = 0; end - p >= 8 && lanes(p, counts, values); p += 8) {
        const int sum = static_cast<int>((counts * kOnes) >> 48);
        if (x + sum > width || x + sum + 16 > rowBytes || (((counts + over16) | (values + tooHigh)) & kTops))
          break;  // one at a time below
        for (int k = 0; k < 64; k += 16) {
          const std::uint64_t bytes = 0x0101010101010101ULL * ((values >> k) & 0xFF);
          std::memcpy(row + x, &bytes, 8);
          std::memcpy(row + x + 8, &bytes, 8);
          dirty = std::max(dirty, x + 16);
          x += static_cast<int>((counts >> k) & 0xFF);
        }
      }
      for (; end - p >= 2 && p[0] != 0; p += 2) {
        const int count = p[0];
        const unsigned value = p[1];
        if (x + count > width || value >= tableSize) break;
        if (count <= 16 && x + 16 <= rowBytes) {
          const std::uint64_t bytes = 0x0101010101010101ULL * value;
          std::memcpy(row + x, &bytes, 8);
          std::memcpy(row + x + 8, &bytes, 8);
          dirty = std::max(dirty, x + 16);
        } else {
          std::memset(row + x, static_cast<int>(value), static_cast<std::size_t>(count));
        }
        x += count;
      }
      x_ = x;
      dirty_ = dirty;
      codes_.Skip(static_cast<std::size_t>(p - codes_.Data()));
      if (end - p >= 2 || have < kRunWindow) return;
    }
  }

  void Clean() {
    if (row_ != nullptr && dirty_ > x_) std::memset(row_ + x_, 0, static_cast<std::size_t>(dirty_ - x_));
    dirty_ = 0;
  }

  void CheckRunFitsRow(int count) const {
    if (y_ >= height_ || x_ + count > width_) NotValid();
  }

  void Put(unsigned index) {
    if (index >= tableSize_) NotValid();
    if (isRle4_) {
      const int shift = (x_ & 1) ? 0 : 4;
      row_[x_ >> 1] = static_cast<std::uint8_t>((row_[x_ >> 1] & ~(0xF << shift)) | (index << shift));
    } else {
      row_[x_] = static_cast<std::uint8_t>(index);
    }
    ++x_;
  }

  void Encoded(int count, int value) {
    CheckRunFitsRow(count);
    if (!isRle4_) {
      if (static_cast<unsigned>(value) >= tableSize_) NotValid();
      std::memset(row_ + x_, value, static_cast<std::size_t>(count));
      x_ += count;
      return;
    }
    for (int i = 0; i < count; ++i) Put((i & 1) ? (value & 0xF) : (value >> 4));
  }

  void Absolute(int count) {
    CheckRunFitsRow(count);
    const std::size_t bytes =
        isRle4_ ? (static_cast<std::size_t>(count) + 1) / 2 : static_cast<std::size_t>(count);
    // Absolute runs are padded to a whole 16-bit word; a missing pad at the very end is harmless.
    const std::size_t padded = (bytes + 1) & ~std::size_t{1};
    const std::size_t have = codes_.Ensure(padded);
    if (have < bytes) EndsEarly();
    const std::uint8_t* from = codes_.Data();
    if (!isRle4_) {
      // Most of a photo's codes are absolute runs: checked, then copied whole.
      if (tableSize_ < 256 && *std::max_element(from, from + count) >= tableSize_) NotValid();
      std::memcpy(row_ + x_, from, static_cast<std::size_t>(count));
      x_ += count;
    } else {
      for (int i = 0; i < count; ++i) Put((i & 1) ? (from[i >> 1] & 0xF) : (from[i >> 1] >> 4));
    }
    codes_.Skip(have);
  }

  static constexpr std::size_t kRunWindow = 4096;

  CodeSource& codes_;
  const RowAt& rowAt_;
  const int width_, height_, rowBytes_;
  const bool isRle4_;
  const std::size_t tableSize_;
  const bool store_;
  int x_ = 0, y_ = 0;  // y counts file rows, bottom row first
  int dirty_ = 0;      // row_ may hold stored bytes up to here past x_
  std::uint8_t* row_ = nullptr;
};

template <typename RowAt>
void DecodeRunLength(CodeSource&& codes, const Layout& layout, const RowAt& rowAt, bool store = true) {
  RunLengthDecoder<RowAt>(codes, layout, rowAt, store).Run();
}

Bitmap ReadRunLength(std::span<const std::uint8_t> file, const Layout& layout) {
  // The codes can expand far beyond the file's size: the pixel cap is the only bound on the allocation.
  CheckPixelCount(layout);
  Bitmap bitmap(layout.width, layout.height, layout.format, layout.colorTable);
  for (int y = 0; y < layout.height; ++y) std::memset(bitmap.MutableScanLine(y), 0, bitmap.Stride());
  DecodeRunLength(CodeSource(file.subspan(layout.dataOffset)), layout,
                  [&](int fileRow) { return bitmap.MutableScanLine(layout.height - 1 - fileRow); });
  try {
    bitmap.SetSourceFile(std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end()));
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  return bitmap;
}

void Put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}

}  // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> file) {
  const Layout layout = ReadLayout(file);
  if (layout.compression == kRle8 || layout.compression == kRle4) return ReadRunLength(file, layout);
  const std::span<const std::uint8_t> data = file.subspan(layout.dataOffset);
  const std::uint64_t stride = RowStride(layout);
  return ReadUncompressed(layout, data.size(), layout.height, [&](int first, int) {
    return data.data() + stride * static_cast<std::uint64_t>(first);
  });
}

std::optional<Bitmap> ReadBmpRows(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                                  const RowReader& read) {
  // The headers decide only when they lie within `head`.
  if (head.size() < fileSize && (head.size() < kFileHeaderSize || Fields(head).U32(10) > head.size()))
    return std::nullopt;
  const Layout layout = ReadLayout(head);
  // Run-length codes have no place of their own for a row; a picture made from them keeps its file.
  if (layout.compression == kRle8 || layout.compression == kRle4) return std::nullopt;
  if (layout.dataOffset > fileSize) NotValid();
  const std::uint64_t stride = RowStride(layout);
  const std::uint64_t available = fileSize - layout.dataOffset;
  const std::uint64_t bandRows =
      std::max<std::uint64_t>(1, kWriteBandBytes / std::max<std::uint64_t>(stride, 1));
  std::vector<std::uint8_t> band;
  return ReadUncompressed(layout, available, bandRows, [&](int first, int count) {
    const std::uint64_t at = layout.dataOffset + stride * static_cast<std::uint64_t>(first);
    // The last row may lack its padding.
    const std::uint64_t bytes = std::min(stride * static_cast<std::uint64_t>(count), fileSize - at);
    if (band.size() < stride * static_cast<std::uint64_t>(count))
      band.resize(stride * static_cast<std::uint64_t>(count));
    if (!read(at, std::span<std::uint8_t>(band.data(), bytes))) EndsEarly();
    return static_cast<const std::uint8_t*>(band.data());
  });
}

std::vector<std::uint8_t> BmpHeaders(const Bitmap& like, std::size_t height) {
  const int bitCount = BitsPerPixel(like.Format());
  std::vector<TColor> table;
  if (HasColorTable(like.Format())) {
    table = like.ColorTable();
    // Zero entries cannot be written (zero means a full table): a full black table gives the same colours.
    if (table.empty()) table.assign(std::size_t{1} << bitCount, kBlack);
  }
  bool bitFields = false;
  if (like.Format() == PixelFormat::pf16bit) bitFields = like.Masks() != ChannelMasks::Default16();
  if (like.Format() == PixelFormat::pf32bit) bitFields = like.Masks() != ChannelMasks::Default32();

  const std::size_t offset = kFileHeaderSize + kInfoHeaderSize + (bitFields ? 12 : 0) + 4 * table.size();
  const std::size_t imageSize = like.Stride() * height;
  std::vector<std::uint8_t> head;
  try {
    head.resize(offset);
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  std::uint8_t* p = head.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, static_cast<std::uint32_t>(offset + imageSize));
  Put32(p + 10, static_cast<std::uint32_t>(offset));
  Put32(p + 14, kInfoHeaderSize);
  Put32(p + 18, static_cast<std::uint32_t>(like.Width()));
  Put32(p + 22, static_cast<std::uint32_t>(height));
  Put16(p + 26, 1);
  Put16(p + 28, static_cast<std::uint32_t>(bitCount));
  Put32(p + 30, bitFields ? kBitFields : kRgb);
  Put32(p + 34, static_cast<std::uint32_t>(imageSize));
  Put32(p + 46, static_cast<std::uint32_t>(table.size()));
  std::uint8_t* q = p + kFileHeaderSize + kInfoHeaderSize;
  if (bitFields) {
    Put32(q, like.Masks().red);
    Put32(q + 4, like.Masks().green);
    Put32(q + 8, like.Masks().blue);
    q += 12;
  }
  for (TColor c : table) {
    q[0] = static_cast<std::uint8_t>(BlueOf(c));
    q[1] = static_cast<std::uint8_t>(GreenOf(c));
    q[2] = static_cast<std::uint8_t>(RedOf(c));
    q += 4;
  }
  return head;
}

namespace {

// Rows top..top + count - 1 of `picture` into `band`, bottom row first, as a bitmap file holds them.
void PutRowsBottomUp(const Bitmap& picture, int top, int count, std::uint8_t* band) {
  const std::size_t stride = picture.Stride();
  for (int i = 0; i < count; ++i)
    std::memcpy(band + stride * static_cast<std::size_t>(i), picture.ScanLine(top + count - 1 - i), stride);
}

std::vector<std::uint8_t> Buffer(std::size_t bytes) {
  try {
    return std::vector<std::uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
}

}  // namespace

void WriteBmp(const Bitmap& bitmap, const ByteSink& write) {
  if (bitmap.SourceFile()) return write(*bitmap.SourceFile());
  if (bitmap.IsEmpty()) return;
  const std::size_t stride = bitmap.Stride();
  const int height = bitmap.Height();
  write(BmpHeaders(bitmap, static_cast<std::size_t>(height)));
  // The rows go out bottom-up through one band that stays in the cache.
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(kWriteBandBytes / stride, 1, height));
  std::vector<std::uint8_t> band = Buffer(stride * static_cast<std::size_t>(bandRows));
  for (int bottom = height; bottom > 0;) {
    const int count = std::min(bandRows, bottom);
    bottom -= count;
    PutRowsBottomUp(bitmap, bottom, count, band.data());
    write({band.data(), stride * static_cast<std::size_t>(count)});
  }
}

void WriteBmpRows(const Bitmap& band, const ByteSink& write) {
  if (band.IsEmpty()) return;
  std::vector<std::uint8_t> out = Buffer(band.Stride() * static_cast<std::size_t>(band.Height()));
  PutRowsBottomUp(band, 0, band.Height(), out.data());
  write(out);
}

namespace {

// The bands of a rewrite: each band of rows, changed, goes out bottom row first.
class RewrittenBands {
 public:
  RewrittenBands(const Layout& layout, const BandChange& change, const ByteSink& write)
      : layout_(layout),
        bandRows_(static_cast<int>(std::clamp<std::uint64_t>(kWriteBandBytes / RowStride(layout), 1,
                                                             static_cast<std::uint64_t>(layout.height)))),
        band_(Bitmap::ForOverwrite(layout.width, bandRows_, layout.format, layout.colorTable, layout.masks)),
        out_(Buffer(band_.Stride() * static_cast<std::size_t>(bandRows_))),
        change_(change),
        write_(write) {}

  const Bitmap& Like() const { return band_; }
  int BandRows() const { return bandRows_; }
  // The band of `count` rows from picture row `top` on.
  Bitmap& Band(int count) {
    if (count != band_.Height())
      band_ = Bitmap::ForOverwrite(layout_.width, count, layout_.format, layout_.colorTable, layout_.masks);
    return band_;
  }
  void Emit(int top) {
    change_(band_, top);
    PutRowsBottomUp(band_, 0, band_.Height(), out_.data());
    write_({out_.data(), band_.Stride() * static_cast<std::size_t>(band_.Height())});
  }

 private:
  const Layout& layout_;
  const int bandRows_;
  Bitmap band_;
  std::vector<std::uint8_t> out_;
  const BandChange& change_;
  const ByteSink& write_;
};

// Run-length rows come bottom row first, as the file is written: each band is decoded, then passed on.
void RewriteRunLength(const Layout& layout, std::uint64_t fileSize, const RowReader& read,
                      const std::function<void(int height)>& begin, const BandChange& change,
                      const ByteSink& write) {
  CheckPixelCount(layout);
  // Every code is checked before anything is written, so a bad file fails as its whole bytes do.
  {
    std::vector<std::uint8_t> scratch = Buffer(static_cast<std::size_t>(RowStride(layout)));
    DecodeRunLength(
        CodeSource(read, layout.dataOffset, fileSize), layout, [&](int) { return scratch.data(); }, false);
  }
  const int height = layout.height;
  RewrittenBands bands(layout, change, write);
  write(BmpHeaders(bands.Like(), static_cast<std::size_t>(height)));
  begin(height);
  int first = 0;  // the band's lowest file row
  Bitmap* band = nullptr;
  const auto start = [&] {
    band = &bands.Band(std::min(bands.BandRows(), height - first));
    for (int i = 0; i < band->Height(); ++i) std::memset(band->MutableScanLine(i), 0, band->Stride());
  };
  const auto next = [&] {
    bands.Emit(height - first - band->Height());
    first += band->Height();
    if (first < height) start();
  };
  start();
  DecodeRunLength(CodeSource(read, layout.dataOffset, fileSize), layout, [&](int fileRow) {
    while (fileRow >= first + band->Height()) next();
    return band->MutableScanLine(first + band->Height() - 1 - fileRow);
  });
  while (first < height) next();
}

}  // namespace

bool RewriteBmpRows(std::span<const std::uint8_t> head, std::uint64_t fileSize, const RowReader& read,
                    const std::function<void(int height)>& begin, const BandChange& change,
                    const ByteSink& write) {
  if (head.size() < fileSize && (head.size() < kFileHeaderSize || Fields(head).U32(10) > head.size()))
    return false;
  const Layout layout = ReadLayout(head);
  const bool runLength = layout.compression == kRle8 || layout.compression == kRle4;
  if (!runLength && IndexesNeedCheck(layout)) return false;
  if (layout.dataOffset > fileSize) NotValid();
  if (runLength) {
    RewriteRunLength(layout, fileSize, read, begin, change, write);
    return true;
  }
  CheckUncompressed(layout, fileSize - layout.dataOffset);

  const std::uint64_t stride = RowStride(layout);
  const std::size_t rowBytes = static_cast<std::size_t>(RowBytes(layout));
  const int height = layout.height;
  RewrittenBands bands(layout, change, write);
  std::vector<std::uint8_t> in =
      Buffer(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bands.BandRows()));
  write(BmpHeaders(bands.Like(), static_cast<std::size_t>(height)));
  begin(height);
  // The file is written bottom row first: the bands go up the picture, from whichever end of the
  // source file holds them.
  for (int bottom = height; bottom > 0;) {
    const int count = std::min(bands.BandRows(), bottom);
    const int top = bottom - count;
    Bitmap& band = bands.Band(count);
    const int firstFileRow = layout.topDown ? top : height - bottom;
    const std::uint64_t at = layout.dataOffset + stride * static_cast<std::uint64_t>(firstFileRow);
    // The last row may lack its padding.
    const std::uint64_t bytes = std::min(stride * static_cast<std::uint64_t>(count), fileSize - at);
    if (!read(at, std::span<std::uint8_t>(in.data(), bytes))) EndsEarly();
    for (int y = top; y < bottom; ++y) {
      const int fileRow = layout.topDown ? y : height - 1 - y;
      std::memcpy(band.MutableScanLine(y - top), in.data() + stride * (fileRow - firstFileRow), rowBytes);
    }
    bands.Emit(top);
    bottom = top;
  }
  return true;
}

std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap) {
  std::vector<std::uint8_t> out;
  try {
    WriteBmp(bitmap,
             [&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  return out;
}

}  // namespace velmaro
