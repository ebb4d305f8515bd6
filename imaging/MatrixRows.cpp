#include "imaging/MatrixRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/BlackTest.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmaro::imaging {

namespace {

// Settles the pixels whose exact sum lies on the threshold's own halfway boundary, the one case the sum
// alone cannot decide. A run of one such colour (a flat area) costs one extended-precision rounding.
class HalfwaySettler {
 public:
  explicit HalfwaySettler(const DarkTest& isDark) : isDark_(isDark) {}
  char operator()(const std::uint8_t* bgr) {
    const std::uint32_t key = bgr[0] | (bgr[1] << 8) | (bgr[2] << 16);
    if (key != lastKey_) {
      lastKey_ = key;
      lastDigit_ = isDark_(bgr[2], bgr[1], bgr[0]) ? '1' : '0';
    }
    return lastDigit_;
  }

 private:
  const DarkTest& isDark_;
  std::uint32_t lastKey_ = ~0u;
  char lastDigit_ = '0';
};

#if defined(__x86_64__)
// pshufb masks gathering one channel of 16 pixels (48 bytes in three loads) per 128-bit lane:
// kGather[channel][load] picks that load's bytes of the channel, 0x80 (zero) elsewhere.
struct GatherMasks {
  alignas(16) std::int8_t byte[3][3][16];
};
constexpr GatherMasks MakeGatherMasks() {
  GatherMasks masks{};
  for (int channel = 0; channel < 3; ++channel)
    for (int load = 0; load < 3; ++load)
      for (int pixel = 0; pixel < 16; ++pixel) {
        const int at = 3 * pixel + channel - 16 * load;
        masks.byte[channel][load][pixel] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : 0x80);
      }
  return masks;
}
constexpr GatherMasks kGather = MakeGatherMasks();

// 32 pixels a step: the exact sum 30r + 59g + 11b (at most 25500) in 16-bit lanes against the
// threshold's boundary 100 t + 50; lanes equal to it go to the settler. Gives the pixels done.
__attribute__((target("avx2"))) int MatrixLineAvx2(const std::uint8_t* bgr, int width, const DarkTest& isDark,
                                                   char* out) {
  const __m256i boundary = _mm256_set1_epi16(static_cast<short>(isDark.Boundary()));
  const __m256i w30 = _mm256_set1_epi16(30), w59 = _mm256_set1_epi16(59), w11 = _mm256_set1_epi16(11);
  const __m256i zero = _mm256_setzero_si256(), digit0 = _mm256_set1_epi8('0');
  __m256i mask[3][3];
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < 3; ++l)
      mask[c][l] =
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kGather.byte[c][l])));
  HalfwaySettler settle(isDark);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* p = bgr + 3 * static_cast<std::size_t>(x);
    // Lane 0 holds pixels x..x+15, lane 1 pixels x+16..x+31.
    __m256i load[3];
    for (int l = 0; l < 3; ++l)
      load[l] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48 + 16 * l),
                                    reinterpret_cast<const __m128i*>(p + 16 * l));
    __m256i channel[3];
    for (int c = 0; c < 3; ++c)
      channel[c] = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(load[0], mask[c][0]), _mm256_shuffle_epi8(load[1], mask[c][1])),
          _mm256_shuffle_epi8(load[2], mask[c][2]));
    // No lambda here: a lambda would not take the function's target.
    __m256i wide[2][3];
    for (int c = 0; c < 3; ++c) {
      wide[0][c] = _mm256_unpacklo_epi8(channel[c], zero);
      wide[1][c] = _mm256_unpackhi_epi8(channel[c], zero);
    }
    __m256i sum[2];
    for (int half = 0; half < 2; ++half)
      sum[half] = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(wide[half][2], w30), _mm256_mullo_epi16(wide[half][1], w59)),
          _mm256_mullo_epi16(wide[half][0], w11));
    // Packing undoes the widening lane by lane, so the bytes stand in pixel order.
    const __m256i dark =
        _mm256_packs_epi16(_mm256_cmpgt_epi16(boundary, sum[0]), _mm256_cmpgt_epi16(boundary, sum[1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_sub_epi8(digit0, dark));
    const __m256i tie =
        _mm256_packs_epi16(_mm256_cmpeq_epi16(boundary, sum[0]), _mm256_cmpeq_epi16(boundary, sum[1]));
    for (auto ties = static_cast<std::uint32_t>(_mm256_movemask_epi8(tie)); ties != 0; ties &= ties - 1) {
      const int i = x + __builtin_ctz(ties);
      out[i] = settle(bgr + 3 * static_cast<std::size_t>(i));
    }
  }
  return x;
}

// The same for four-byte pixels (blue, green, red, unused): one multiply-add of a pixel's bytes by
// 11, 59, 30, 0 gives 11b + 59g and 30r side by side, and one horizontal add their sum.
__attribute__((target("avx2"))) int MatrixLineBgrxAvx2(const std::uint8_t* bgrx, int width,
                                                       const DarkTest& isDark, char* out) {
  const __m256i boundary = _mm256_set1_epi16(static_cast<short>(isDark.Boundary()));
  const __m256i weights = _mm256_set1_epi32(11 | 59 << 8 | 30 << 16);
  const __m256i digit0 = _mm256_set1_epi8('0');
  // Adding within 128-bit lanes and packing leave groups of four pixels in the order 0 2 4 6 1 3 5 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  HalfwaySettler settle(isDark);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const auto* p = reinterpret_cast<const __m256i*>(bgrx + 4 * static_cast<std::size_t>(x));
    __m256i part[4];
    for (int i = 0; i < 4; ++i) part[i] = _mm256_maddubs_epi16(_mm256_loadu_si256(p + i), weights);
    const __m256i sum01 = _mm256_hadd_epi16(part[0], part[1]), sum23 = _mm256_hadd_epi16(part[2], part[3]);
    const __m256i dark = _mm256_permutevar8x32_epi32(
        _mm256_packs_epi16(_mm256_cmpgt_epi16(boundary, sum01), _mm256_cmpgt_epi16(boundary, sum23)), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_sub_epi8(digit0, dark));
    const __m256i tie = _mm256_permutevar8x32_epi32(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(boundary, sum01), _mm256_cmpeq_epi16(boundary, sum23)), order);
    for (auto ties = static_cast<std::uint32_t>(_mm256_movemask_epi8(tie)); ties != 0; ties &= ties - 1) {
      const int i = x + __builtin_ctz(ties);
      out[i] = settle(bgrx + 4 * static_cast<std::size_t>(i));
    }
  }
  return x;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

std::uint8_t* RowScratch(int width) {
  thread_local std::vector<std::uint8_t> buffer;
  const std::size_t size = static_cast<std::size_t>(width) * 3 + 1;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// Darkness of every colour-table entry, so that an indexed row is converted without per-pixel table work.
struct IndexDarkness {
  bool dark[256] = {};
  IndexDarkness(const Bitmap& picture, const DarkTest& isDark) {
    const std::vector<TColor>& table = picture.ColorTable();
    for (int i = 0; i < 256; ++i) {
      // An index past the table reads as black.
      const TColor c = i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : kBlack;
      dark[i] = isDark(RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
};

}  // namespace

void MatrixRow(const Bitmap& picture, int y, int threshold, std::string& line) {
  const int width = picture.Width();
  const DarkTest isDark(threshold);
  line.resize(static_cast<std::size_t>(width));
  if (y < 0 || y >= picture.Height()) {
    // Reads outside the picture give no colour, which is white.
    std::fill(line.begin(), line.end(), isDark(255, 255, 255) ? '1' : '0');
    return;
  }
  char* out = line.data();
  if (picture.Format() == PixelFormat::pf8bit) {
    const IndexDarkness darkness(picture, isDark);
    const std::uint8_t* index = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) out[x] = darkness.dark[index[x]] ? '1' : '0';
    return;
  }
  MatrixLineBGR(picture.RowBGR(y, RowScratch(width)), width, threshold, out);
}

void MatrixLineBGR(const std::uint8_t* bgr, int width, int threshold, char* out) {
  const DarkTest isDark(threshold);
  int x = 0;
#if defined(__x86_64__)
  if (HasAvx2()) x = MatrixLineAvx2(bgr, width, isDark, out);
#endif
  for (bgr += 3 * static_cast<std::size_t>(x); x < width; ++x, bgr += 3)
    out[x] = isDark(bgr[2], bgr[1], bgr[0]) ? '1' : '0';
}

void MatrixLineBGRX(const std::uint8_t* bgrx, int width, int threshold, char* out) {
  const DarkTest isDark(threshold);
  int x = 0;
#if defined(__x86_64__)
  if (HasAvx2()) x = MatrixLineBgrxAvx2(bgrx, width, isDark, out);
#endif
  for (bgrx += 4 * static_cast<std::size_t>(x); x < width; ++x, bgrx += 4)
    out[x] = isDark(bgrx[2], bgrx[1], bgrx[0]) ? '1' : '0';
}

void ClearForMatrix(MatrixText& text, const Bitmap& picture) {
  // The text keeps the capacity of the string it is given.
  std::string storage;
  const std::size_t lineBytes = static_cast<std::size_t>(picture.Width()) + MatrixText::kBreak.size();
  storage.reserve(std::min(lineBytes * static_cast<std::size_t>(picture.Height()), MatrixText::kCapacity));
  text.SetText(std::move(storage));
}

void BlackWhiteRow(Bitmap& picture, int y, int threshold) { BlackWhite(picture, threshold).Row(picture, y); }

BlackWhite::BlackWhite(const Bitmap& picture, int threshold) : threshold_(threshold) {
  const int bits = picture.Format() == PixelFormat::pf1bit   ? 1
                   : picture.Format() == PixelFormat::pf4bit ? 4
                   : picture.Format() == PixelFormat::pf8bit ? 8
                                                             : 0;
  if (bits == 0) return;
  indexed_ = true;
  // Each index becomes the index nearest black or white, as writing that pixel would store.
  const IndexDarkness darkness(picture, DarkTest(threshold));
  const auto black = static_cast<std::uint8_t>(picture.NearestIndex(kBlack));
  const auto white = static_cast<std::uint8_t>(picture.NearestIndex(kWhite));
  const int mask = (1 << bits) - 1;
  for (int byte = 0; byte < 256; ++byte) {
    int out = 0;
    for (int shift = 0; shift < 8; shift += bits) {
      const int index = (byte >> shift) & mask;
      out |= ((darkness.dark[index] ? black : white) & mask) << shift;
    }
    byteMap_[byte] = static_cast<std::uint8_t>(out);
  }
}

void BlackWhite::Row(Bitmap& picture, int y) const {
  const int width = picture.Width();
  if (y < 0 || y >= picture.Height() || width == 0) return;
  const DarkTest isDark(threshold_);
  if (indexed_) {
    std::uint8_t* p = picture.MutableScanLine(y);
    const int bits = BitsPerPixel(picture.Format());
    const std::size_t bitCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits);
    const std::size_t whole = bitCount / 8;
    // Eight bytes a step: one load and one store for eight table look-ups.
    const std::uint8_t* map = byteMap_;
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
      std::uint64_t in = 0, out = 0;
      std::memcpy(&in, p + i, 8);
      for (int k = 0; k < 64; k += 8) out |= std::uint64_t{map[(in >> k) & 0xFF]} << k;
      std::memcpy(p + i, &out, 8);
    }
    for (; i < whole; ++i) p[i] = map[p[i]];
    if (const std::size_t rest = bitCount % 8; rest != 0) {
      // The last byte's pixels are its high bits; the bits past the row's end stay as they are.
      const auto kept = static_cast<std::uint8_t>(0xFF >> rest);
      p[whole] = static_cast<std::uint8_t>((byteMap_[p[whole]] & ~kept) | (p[whole] & kept));
    }
    return;
  }
  if (picture.Format() == PixelFormat::pf24bit) {
    std::uint8_t* p = picture.MutableScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const std::uint8_t value = isDark(p[2], p[1], p[0]) ? 0x00 : 0xFF;
      p[0] = p[1] = p[2] = value;
    }
    return;
  }
  std::uint8_t* scratch = RowScratch(width);
  const std::uint8_t* bgr = picture.RowBGR(y, scratch);
  if (bgr != scratch) std::memcpy(scratch, bgr, static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = scratch + 3 * static_cast<std::size_t>(x);
    const std::uint8_t value = isDark(p[2], p[1], p[0]) ? 0x00 : 0xFF;
    p[0] = p[1] = p[2] = value;
  }
  picture.WriteRowBGR(y, scratch);
}

DecodeSize ComputeDecodeSize(const MatrixText& text) {
  // Same results as reading lines 0..L one by one, in linear time: n counts the non-empty lines (the read
  // of line L is always empty), then line n + 1 being non-empty adds one to the height.
  const std::string_view t = text.Text();
  int nonEmpty = 0;
  std::size_t firstLength = t.size();
  for (std::size_t pos = 0, index = 0; pos < t.size(); ++index) {
    const std::size_t end = std::min(MatrixText::FindBreak(t, pos), t.size());
    if (index == 0) firstLength = end - pos;
    if (end > pos) ++nonEmpty;
    pos = end + 2;  // past the text when no break follows
  }
  int height = nonEmpty + 1;
  if (text.Line(height).empty()) --height;
  return {static_cast<int>(std::min(firstLength, MatrixText::kMaxLineRead)), height};
}

DecodeCellError::DecodeCellError(const std::string& cell, int column)
    : Error(NotValidIntegerText(cell)), cell(cell), column(column) {}

namespace {

// The cells of a row that decode: up to the first that is not a digit, at most `width`.
std::size_t DecodedCells(std::string_view text, int width) {
  const std::size_t available = std::min(static_cast<std::size_t>(std::max(width, 0)), text.size());
  std::size_t good = 0;
  while (good < available && IsMatrixCell(static_cast<std::uint8_t>(text[good]))) ++good;
  return good;
}

// The refusal of the cell after the good ones: its character, or nothing past the end of the text.
DecodeCellError RefusedCell(std::string_view text, std::size_t good) {
  return DecodeCellError(good < text.size() ? std::string(1, text[good]) : std::string(),
                         static_cast<int>(good));
}

}  // namespace

void CheckDecodeRow(std::string_view text, int width) {
  const std::size_t good = DecodedCells(text, width);
  if (static_cast<int>(good) < width) throw RefusedCell(text, good);
}

void DecodeRow(const MatrixText& text, Bitmap& picture, int y) {
  const int width = picture.Width();
  const std::string_view t = text.Text();
  const std::size_t good = DecodedCells(t, width);
  const int cells = static_cast<int>(good);

  if (y >= 0 && y < picture.Height() && cells > 0) {
    switch (picture.Format()) {
      case PixelFormat::pf24bit: {
        std::uint8_t* p = picture.MutableScanLine(y);
        for (int x = 0; x < cells; ++x, p += 3) {
          const std::uint8_t value =
              IsFilledCell(static_cast<std::uint8_t>(t[static_cast<std::size_t>(x)])) ? 0x00 : 0xFF;
          p[0] = p[1] = p[2] = value;
        }
        break;
      }
      case PixelFormat::pf8bit: {
        const auto black = static_cast<std::uint8_t>(picture.NearestIndex(kBlack));
        const auto white = static_cast<std::uint8_t>(picture.NearestIndex(kWhite));
        std::uint8_t* p = picture.MutableScanLine(y);
        for (int x = 0; x < cells; ++x)
          p[x] = IsFilledCell(static_cast<std::uint8_t>(t[static_cast<std::size_t>(x)])) ? black : white;
        break;
      }
      default: {
        std::uint8_t* scratch = RowScratch(width);
        if (cells < width) {
          const std::uint8_t* current = picture.RowBGR(y, scratch);
          if (current != scratch) std::memcpy(scratch, current, static_cast<std::size_t>(width) * 3);
        }
        for (int x = 0; x < cells; ++x) {
          const std::uint8_t value =
              IsFilledCell(static_cast<std::uint8_t>(t[static_cast<std::size_t>(x)])) ? 0x00 : 0xFF;
          std::memset(scratch + 3 * static_cast<std::size_t>(x), value, 3);
        }
        picture.WriteRowBGR(y, scratch);
        break;
      }
    }
  }
  if (cells < width) throw RefusedCell(t, good);
}

}  // namespace velmaro::imaging
