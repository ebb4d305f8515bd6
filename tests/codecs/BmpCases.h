#pragma once
// Bitmap files built field by field, and the pictures and hand-built kinds that the bitmap tests check and
// the fuzz seed corpus starts from (fuzz/write_bmp_seeds.cpp).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Bitmap.h"

namespace velmaro::test {

using Bytes = std::vector<std::uint8_t>;

// Builds bitmap files field by field, so that each malformed case changes one thing of a valid file.
struct BmpLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 4;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 8;
  std::uint32_t compression = 0;
  std::optional<std::uint32_t> colorsUsed;  // default: the table's size
  std::vector<TColor> table = {MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255), kWhite};
  std::optional<std::array<std::uint32_t, 3>> masks;  // inside a header of 52 bytes or more, else after it
  Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  std::optional<std::uint32_t> dataOffset;  // default: right after the table
  std::string signature = "BM";
};

inline void Put(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes Build(const BmpLayout& s) {
  Bytes header;
  Put(header, s.headerSize, 4);
  if (s.headerSize == 12) {
    Put(header, static_cast<std::uint16_t>(s.width), 2);
    Put(header, static_cast<std::uint16_t>(s.height), 2);
    Put(header, s.planes, 2);
    Put(header, s.bitCount, 2);
  } else {
    Put(header, static_cast<std::uint32_t>(s.width), 4);
    Put(header, static_cast<std::uint32_t>(s.height), 4);
    Put(header, s.planes, 2);
    Put(header, s.bitCount, 2);
    Put(header, s.compression, 4);
    Put(header, s.pixels.size(), 4);
    Put(header, 2835, 4);
    Put(header, 2835, 4);
    Put(header, s.colorsUsed.value_or(static_cast<std::uint32_t>(s.table.size())), 4);
    Put(header, 0, 4);
    if (s.masks && s.headerSize >= 52)
      for (std::uint32_t m : *s.masks) Put(header, m, 4);
    header.resize(s.headerSize, 0);
    if (s.masks && s.headerSize < 52)
      for (std::uint32_t m : *s.masks) Put(header, m, 4);
  }
  for (TColor c : s.table) {
    Put(header, static_cast<std::uint32_t>(BlueOf(c) | (GreenOf(c) << 8) | (RedOf(c) << 16)),
        s.headerSize == 12 ? 3 : 4);
  }
  const std::uint32_t offset = s.dataOffset.value_or(static_cast<std::uint32_t>(14 + header.size()));
  Bytes file(s.signature.begin(), s.signature.end());
  Put(file, 14 + header.size() + s.pixels.size(), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

// Picture of table indexes, top row first, as colours of `table`.
inline std::vector<TColor> Indexed(const std::vector<TColor>& table, std::initializer_list<int> indexes) {
  std::vector<TColor> out;
  for (int i : indexes) out.push_back(table[i]);
  return out;
}

// One picture per pixel format, odd width so that rows carry padding, every pixel different.
inline std::vector<std::pair<const char*, Bitmap>> PicturesOfEveryFormat(int width, int height) {
  std::vector<TColor> grey;
  for (int i = 0; i < 256; ++i) grey.push_back(MakeColor(i, i, 255 - i));
  std::vector<std::pair<const char*, Bitmap>> pictures = {
      {"1 bit", Bitmap(width, height, PixelFormat::pf1bit, {kBlack, kWhite})},
      {"4 bits, 5 colours",
       Bitmap(width, height, PixelFormat::pf4bit, {kBlack, kWhite, 0x0000FF, 0x00FF00, 0xFF0000})},
      {"8 bits, 256 colours", Bitmap(width, height, PixelFormat::pf8bit, grey)},
      {"8 bits, 3 colours", Bitmap(width, height, PixelFormat::pf8bit, {0x102030, 0x405060, 0x708090})},
      {"16 bits 5-5-5", Bitmap(width, height, PixelFormat::pf16bit)},
      {"16 bits 5-6-5",
       Bitmap(width, height, PixelFormat::pf16bit, {}, ChannelMasks{0xF800, 0x07E0, 0x001F})},
      {"24 bits", Bitmap(width, height, PixelFormat::pf24bit)},
      {"32 bits", Bitmap(width, height, PixelFormat::pf32bit)},
      {"32 bits 10-10-10",
       Bitmap(width, height, PixelFormat::pf32bit, {}, ChannelMasks{0x3FF00000, 0x000FFC00, 0x000003FF})},
  };
  for (auto& [name, b] : pictures)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        b.SetPixel(x, y, MakeColor(x * 19 % 256, y * 37 % 256, (x + y) * 11 % 256));
  return pictures;
}

// A valid file of one kind the reader must know, with the picture it holds.
struct BmpKind {
  const char* name;
  BmpLayout layout;
  int width, height;
  std::vector<TColor> pixels;  // top row first
};

// Run-length data with every escape, core, V4 and V5 headers, bit fields, top-down and unpadded rows.
inline std::vector<BmpKind> HandBuiltKinds() {
  const std::vector<TColor> table = BmpLayout().table;  // red, green, blue, white
  std::vector<BmpKind> cases;
  {
    // Bottom row: run, odd absolute run with its pad; delta over the rest of row 1 into row 2; a run on
    // row 2; end of line; one pixel on the top row; end of bitmap. Skipped pixels take entry 0.
    BmpLayout s;
    s.width = 6, s.height = 4, s.compression = 1;
    s.pixels = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 0, 1, 2, 0, 1};
    cases.push_back({"rle8 with every escape", s, 6, 4,
                     Indexed(table, {2,      0, 0, 0, 0, 0, /**/ 0, 0, 3, 3, 0, 0, /**/ 0, 0, 0, 0, 0, 0,
                                     /**/ 1, 1, 1, 2, 3, 2})});
  }
  {
    BmpLayout s;
    s.width = 7, s.height = 2, s.bitCount = 4, s.compression = 2;
    s.pixels = {7, 0x12, 0, 0, 0, 5, 0x32, 0x13, 0x20, 0, 1, 0x30, 0, 1};
    cases.push_back({"rle4 runs and odd absolute run", s, 7, 2,
                     Indexed(table, {3, 2, 1, 3, 2, 3, 0, /**/ 1, 2, 1, 2, 1, 2, 1})});
  }
  {
    BmpLayout s;
    s.headerSize = 12, s.width = 3, s.bitCount = 1;
    s.table = {MakeColor(10, 20, 30), MakeColor(200, 100, 50)};
    s.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    cases.push_back({"core header, 3-byte entries", s, 3, 2, Indexed(s.table, {0, 1, 0, /**/ 1, 0, 1})});
  }
  {
    BmpLayout s;  // no count in a core header: the data offset cuts the table to two entries
    s.headerSize = 12, s.width = 2, s.height = 1;
    s.table = {MakeColor(1, 2, 3), MakeColor(4, 5, 6)};
    s.pixels = {1, 0, 0, 0};
    cases.push_back({"core header, short table", s, 2, 1, {MakeColor(4, 5, 6), MakeColor(1, 2, 3)}});
  }
  {
    BmpLayout s;
    s.headerSize = 124, s.width = 2, s.height = 1, s.bitCount = 16, s.compression = 3, s.table = {};
    s.masks = {{0x0F00, 0x00F0, 0x000F}};
    s.pixels = {0x00, 0x0F, 0x88, 0x00};
    cases.push_back({"v5 header, 4-4-4 masks", s, 2, 1, {MakeColor(255, 0, 0), MakeColor(0, 136, 136)}});
  }
  {
    BmpLayout s;  // masks after a 40-byte header, then a colour table that 32-bit pixels do not use
    s.width = 1, s.height = 1, s.bitCount = 32, s.compression = 3, s.colorsUsed = 2;
    s.table = {kBlack, kWhite};
    s.masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}};
    s.pixels = {0x00, 0x00, 0xF8, 0x3F};  // red 1023, green 512, blue 0
    cases.push_back({"32-bit 10-10-10 masks", s, 1, 1, {MakeColor(255, 128, 0)}});
  }
  {
    BmpLayout s;
    s.width = 2, s.height = -2, s.bitCount = 24, s.table = {};
    s.pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"top-down rows",
                     s,
                     2,
                     2,
                     {MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255), kBlack}});
  }
  {
    BmpLayout s;
    s.width = 1, s.bitCount = 24, s.table = {};
    s.pixels = {255, 255, 255, 0, 0, 0, 255};  // the last row's padding left out
    cases.push_back({"last row unpadded", s, 1, 2, {MakeColor(255, 0, 0), kWhite}});
  }
  {
    // The codes stop exactly at the last pixel, with no end-of-line or end-of-bitmap code after it.
    BmpLayout s;
    s.compression = 1, s.pixels = {4, 1, 0, 0, 4, 2};
    cases.push_back(
        {"rle8 ending at the last pixel", s, 4, 2, Indexed(table, {2, 2, 2, 2, /**/ 1, 1, 1, 1})});
  }
  {
    BmpLayout s;
    s.headerSize = 12, s.width = 2, s.bitCount = 24, s.table = {};
    s.pixels.assign(16, 0x5A);
    cases.push_back({"core header, 24 bits", s, 2, 2, std::vector<TColor>(4, MakeColor(0x5A, 0x5A, 0x5A))});
  }
  {
    BmpLayout s;
    s.headerSize = 124, s.width = 2, s.height = -1, s.bitCount = 16, s.compression = 3, s.table = {};
    s.masks = {{0x0F00, 0x00F0, 0x000F}}, s.pixels = {0x00, 0x0F, 0x88, 0x00};
    cases.push_back({"v5 header, top-down 4-4-4", s, 2, 1, {MakeColor(255, 0, 0), MakeColor(0, 136, 136)}});
  }
  {
    BmpLayout s;
    s.headerSize = 108, s.width = 3, s.height = 2, s.bitCount = 4, s.colorsUsed = 4;
    s.pixels = {0x01, 0x20, 0, 0, 0x32, 0x10, 0, 0};
    cases.push_back({"v4 header, 4 bits", s, 3, 2, Indexed(table, {3, 2, 1, /**/ 0, 1, 2})});
  }
  return cases;
}

}  // namespace velmaro::test
