#include "imaging/MatrixRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/BlackTest.h"

namespace velmaro::imaging {

namespace {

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
  for (int x = 0; x < width; ++x, bgr += 3) out[x] = isDark(bgr[2], bgr[1], bgr[0]) ? '1' : '0';
}

void BlackWhiteRow(Bitmap& picture, int y, int threshold) {
  const int width = picture.Width();
  if (y < 0 || y >= picture.Height() || width == 0) return;
  const DarkTest isDark(threshold);
  switch (picture.Format()) {
    case PixelFormat::pf24bit: {
      std::uint8_t* p = picture.MutableScanLine(y);
      for (int x = 0; x < width; ++x, p += 3) {
        const std::uint8_t value = isDark(p[2], p[1], p[0]) ? 0x00 : 0xFF;
        p[0] = p[1] = p[2] = value;
      }
      return;
    }
    case PixelFormat::pf8bit: {
      const IndexDarkness darkness(picture, isDark);
      const auto black = static_cast<std::uint8_t>(picture.NearestIndex(kBlack));
      const auto white = static_cast<std::uint8_t>(picture.NearestIndex(kWhite));
      std::uint8_t* p = picture.MutableScanLine(y);
      for (int x = 0; x < width; ++x) p[x] = darkness.dark[p[x]] ? black : white;
      return;
    }
    default: {
      std::uint8_t* scratch = RowScratch(width);
      const std::uint8_t* bgr = picture.RowBGR(y, scratch);
      if (bgr != scratch) std::memcpy(scratch, bgr, static_cast<std::size_t>(width) * 3);
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = scratch + 3 * static_cast<std::size_t>(x);
        const std::uint8_t value = isDark(p[2], p[1], p[0]) ? 0x00 : 0xFF;
        p[0] = p[1] = p[2] = value;
      }
      picture.WriteRowBGR(y, scratch);
      return;
    }
  }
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
    : Error(NotValidIntegerText(cell)), column(column) {}

void DecodeRow(const MatrixText& text, Bitmap& picture, int y) {
  const int width = picture.Width();
  const std::string_view t = text.Text();
  const std::size_t available = std::min(static_cast<std::size_t>(width), t.size());
  std::size_t good = 0;
  while (good < available && t[good] >= '0' && t[good] <= '9') ++good;
  const int cells = static_cast<int>(good);

  if (y >= 0 && y < picture.Height() && cells > 0) {
    switch (picture.Format()) {
      case PixelFormat::pf24bit: {
        std::uint8_t* p = picture.MutableScanLine(y);
        for (int x = 0; x < cells; ++x, p += 3) {
          const std::uint8_t value = t[static_cast<std::size_t>(x)] == '0' ? 0xFF : 0x00;
          p[0] = p[1] = p[2] = value;
        }
        break;
      }
      case PixelFormat::pf8bit: {
        const auto black = static_cast<std::uint8_t>(picture.NearestIndex(kBlack));
        const auto white = static_cast<std::uint8_t>(picture.NearestIndex(kWhite));
        std::uint8_t* p = picture.MutableScanLine(y);
        for (int x = 0; x < cells; ++x) p[x] = t[static_cast<std::size_t>(x)] == '0' ? white : black;
        break;
      }
      default: {
        std::uint8_t* scratch = RowScratch(width);
        if (cells < width) {
          const std::uint8_t* current = picture.RowBGR(y, scratch);
          if (current != scratch) std::memcpy(scratch, current, static_cast<std::size_t>(width) * 3);
        }
        for (int x = 0; x < cells; ++x) {
          const std::uint8_t value = t[static_cast<std::size_t>(x)] == '0' ? 0xFF : 0x00;
          std::memset(scratch + 3 * static_cast<std::size_t>(x), value, 3);
        }
        picture.WriteRowBGR(y, scratch);
        break;
      }
    }
  }
  if (cells < width) throw DecodeCellError(good < t.size() ? std::string(1, t[good]) : std::string(), cells);
}

}  // namespace velmaro::imaging
