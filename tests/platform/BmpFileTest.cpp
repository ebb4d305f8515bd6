/*
 * Tests reading and writing of BMP files against sample files, hand-built bytes and pictures made
 * in memory. For the hand-built ones a BmpLayout describes the file, Build turns it into bytes,
 * and the result goes to ReadBmp directly or through ErrorOf, which turns a refusal into its text.
 * PixelsOf flattens a picture top row first, while the pixel bytes in a layout are bottom row
 * first unless the height is negative. The writer is tested by reading its output back, so those
 * tests depend on the reader being right.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds bitmap files field by field, so that each malformed case changes one thing of a valid file.
struct BmpLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 4;
  // Positive means the bottom row is stored first, negative the top row first.
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 8;
  std::uint32_t compression = 0;
  std::optional<std::uint32_t> colorsUsed;  // default: the table's size
  // Entries 0 to 3 are red, green, blue and white; the expected pictures below refer to them by
  // index.
  std::vector<TColor> table = {MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255), kWhite};
  std::optional<std::array<std::uint32_t, 3>> masks;  // inside a header of 52 bytes or more, else after it
  // Two rows of four one-byte indexes, bottom row first. Four bytes is already a multiple of four,
  // so there is no padding; changing width or bitCount usually means replacing these bytes too.
  Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  std::optional<std::uint32_t> dataOffset;  // default: right after the table
  std::string signature = "BM";
};

// Writes the low bytes first, as BMP fields need: 0x1234 in 2 bytes gives 0x34, 0x12. Higher bytes
// are dropped.
void Put(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Assembles header, masks and table first, because the data offset and file size written ahead of
// them depend on their length. Nothing is validated, so a layout can contradict itself.
Bytes Build(const BmpLayout& s) {
  Bytes header;
  Put(header, s.headerSize, 4);
  // The 12-byte header has 16-bit dimensions and ends after the bit count, so compression,
  // colorsUsed and masks of the layout have no effect here.
  if (s.headerSize == 12) {
    Put(header, static_cast<std::uint16_t>(s.width), 2);
    Put(header, static_cast<std::uint16_t>(s.height), 2);
    Put(header, s.planes, 2);
    Put(header, s.bitCount, 2);
  } else {
    Put(header, static_cast<std::uint32_t>(s.width), 4);
    // The cast keeps the bits of a negative height: -2 is written as FE FF FF FF.
    Put(header, static_cast<std::uint32_t>(s.height), 4);
    Put(header, s.planes, 2);
    Put(header, s.bitCount, 2);
    Put(header, s.compression, 4);
    Put(header, s.pixels.size(), 4);
    Put(header, 2835, 4);
    Put(header, 2835, 4);
    Put(header, s.colorsUsed.value_or(static_cast<std::uint32_t>(s.table.size())), 4);
    Put(header, 0, 4);
    // Headers of 52 bytes or more hold the masks at their byte 40, right where the fields above
    // end, so they must be added before the resize.
    if (s.masks && s.headerSize >= 52)
      for (std::uint32_t m : *s.masks) Put(header, m, 4);
    // Fills longer headers with zeros up to their stated size, and cuts the 40 bytes written so
    // far when the stated size is smaller, such as 16.
    header.resize(s.headerSize, 0);
    if (s.masks && s.headerSize < 52)
      for (std::uint32_t m : *s.masks) Put(header, m, 4);
  }
  for (TColor c : s.table) {
    // Entries are stored blue, green, red, with a fourth zero byte except after the 12-byte
    // header: MakeColor(10, 20, 30) becomes 30, 20, 10.
    Put(header, static_cast<std::uint32_t>(BlueOf(c) | (GreenOf(c) << 8) | (RedOf(c) << 16)),
        s.headerSize == 12 ? 3 : 4);
  }
  // 14 is the file header: signature 2, size 4, reserved 4, offset 4. With a 40-byte header and
  // four entries the pixels start at 14 + 40 + 16 = 70.
  const std::uint32_t offset = s.dataOffset.value_or(static_cast<std::uint32_t>(14 + header.size()));
  Bytes file(s.signature.begin(), s.signature.end());
  Put(file, 14 + header.size() + s.pixels.size(), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

// An empty result means the file was read. Exceptions of other types pass through and fail the
// calling test, so a reader that throws something else is noticed.
std::string ErrorOf(const Bytes& file) {
  try {
    ReadBmp(file);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::vector<TColor> PixelsOf(const Bitmap& b) {
  std::vector<TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y));
  return out;
}

// Picture of table indexes, top row first, as colours of `table`.
std::vector<TColor> Indexed(const std::vector<TColor>& table, std::initializer_list<int> indexes) {
  // Indexes are not checked here, so they must lie inside the table.
  std::vector<TColor> out;
  for (int i : indexes) out.push_back(table[i]);
  return out;
}

// Equal colours are not enough: format, table and masks must match too, so a writer that converts
// the picture to another format fails.
void ExpectSamePicture(const Bitmap& a, const Bitmap& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  EXPECT_EQ(a.Format(), b.Format());
  EXPECT_EQ(a.ColorTable(), b.ColorTable());
  EXPECT_EQ(a.Masks(), b.Masks());
  EXPECT_EQ(PixelsOf(a), PixelsOf(b));
}

TEST(BmpRead, GoodSamplesMatchTheirReferences) {
  std::ifstream tsv(test::TestData("bmp/reference.tsv"));
  ASSERT_TRUE(tsv) << "sample files missing";
  std::string line;
  std::getline(tsv, line);  // column names
  int files = 0;
  while (std::getline(tsv, line)) {
    std::istringstream fields(line);
    std::string bmp, png;
    fields >> bmp >> png;
    SCOPED_TRACE(bmp);
    const Bitmap bitmap = ReadBmp(test::ReadBytes(test::TestData("bmp/" + bmp)));
    const QImage reference(QString::fromStdString(test::TestData("bmp/" + png)));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(bitmap.Width(), reference.width());
    ASSERT_EQ(bitmap.Height(), reference.height());
    int wrong = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const QRgb want = reference.pixel(x, y);
        // The increment sits behind the comparison, so every wrong pixel is counted but only the
        // first three of a file are reported.
        if (bitmap.Pixel(x, y) != MakeColor(qRed(want), qGreen(want), qBlue(want)) && wrong++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(wrong, 0);
    ++files;
  }
  // Catches a shortened list, which would otherwise pass with fewer files looked at.
  EXPECT_EQ(files, 27);
}

TEST(BmpRead, KeepsTheFilesFormatTableAndMasks) {
  struct Case {
    const char* file;
    PixelFormat format;
    // The entries the picture keeps, which may be fewer than the format can index: 12 for
    // pal4.bmp, where 4 bits reach 16.
    std::size_t tableSize;
    ChannelMasks masks;
  };
  const Case cases[] = {
      {"pal1.bmp", PixelFormat::pf1bit, 2, {}},
      {"pal4.bmp", PixelFormat::pf4bit, 12, {}},
      {"pal4rle.bmp", PixelFormat::pf4bit, 12, {}},
      {"pal8.bmp", PixelFormat::pf8bit, 252, {}},
      {"pal8-0.bmp", PixelFormat::pf8bit, 256, {}},
      {"pal8os2.bmp", PixelFormat::pf8bit, 256, {}},
      {"pal8rle.bmp", PixelFormat::pf8bit, 252, {}},
      {"rgb16.bmp", PixelFormat::pf16bit, 0, ChannelMasks::Default16()},
      {"rgb16-565.bmp", PixelFormat::pf16bit, 0, {0xF800, 0x07E0, 0x001F}},
      {"rgb24pal.bmp", PixelFormat::pf24bit, 0, {}},
      {"rgb32.bmp", PixelFormat::pf32bit, 0, ChannelMasks::Default32()},
      {"rgb32bf.bmp", PixelFormat::pf32bit, 0, {0xFF000000, 0x00000FF0, 0x00FF0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bitmap b = ReadBmp(test::ReadBytes(test::TestData(std::string("bmp/good/") + c.file)));
    EXPECT_EQ(b.Format(), c.format);
    EXPECT_EQ(b.ColorTable().size(), c.tableSize);
    // Masks matter for 16 and 32 bits only; the empty ones in the other cases are fillers and are
    // not compared.
    if (!HasColorTable(c.format) && c.format != PixelFormat::pf24bit) {
      EXPECT_EQ(b.Masks(), c.masks);
    }
  }
}

TEST(BmpRead, BadSamplesAreRefusedOrReadSafely) {
  const std::string notValid = texts::kBitmapNotValid;
  // "" marks copies of pal1.bmp whose only fault is a field that readers ignore: they read as pal1.bmp.
  const std::pair<const char*, std::string> cases[] = {
      {"badbitcount.bmp", notValid},
      {"badbitssize.bmp", ""},
      {"baddens1.bmp", ""},
      {"baddens2.bmp", ""},
      {"badfilesize.bmp", ""},
      {"badheadersize.bmp", ""},
      {"badpalettesize.bmp", notValid},
      {"badplanes.bmp", notValid},
      {"badrle.bmp", notValid},
      {"badrle4.bmp", notValid},
      {"badrle4bis.bmp", notValid},
      {"badrle4ter.bmp", notValid},
      {"badrlebis.bmp", notValid},
      {"badrleter.bmp", notValid},
      {"badwidth.bmp", notValid},
      {"pal8badindex.bmp", notValid},
      {"reallybig.bmp", notValid},
      {"rgb16-880.bmp", notValid},
      {"rletopdown.bmp", notValid},
      {"shortfile.bmp", texts::kStreamReadError},
  };
  const Bitmap pal1 = ReadBmp(test::ReadBytes(test::TestData("bmp/good/pal1.bmp")));
  int checked = 0;
  // Walks the folder rather than the list, so a sample without an expected outcome fails at the
  // lookup, and a listed sample that is absent fails at the final count.
  for (const auto& entry : std::filesystem::directory_iterator(test::TestData("bmp/bad"))) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto it =
        std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) { return name == c.first; });
    // Has to end the test, since the iterator is dereferenced next.
    ASSERT_NE(it, std::end(cases)) << "no expected outcome";
    const Bytes bytes = test::ReadBytes(entry.path().string());
    EXPECT_EQ(ErrorOf(bytes), it->second);
    // Reading without an error is not enough for these: the picture must also be the right one.
    if (it->second.empty()) {
      EXPECT_EQ(PixelsOf(ReadBmp(bytes)), PixelsOf(pal1));
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(cases)));
}

TEST(BmpRead, HandBuiltKinds) {
  const std::vector<TColor> table = BmpLayout().table;  // red, green, blue, white
  struct Case {
    const char* name;
    BmpLayout layout;
    int width, height;
    std::vector<TColor> pixels;  // top row first
  };
  std::vector<Case> cases;
  {
    // Bottom row: run, odd absolute run with its pad; delta over the rest of row 1 into row 2; a run on
    // row 2; end of line; one pixel on the top row; end of bitmap. Skipped pixels take entry 0.
    BmpLayout s;
    s.width = 6, s.height = 4, s.compression = 1;
    // The delta 0, 2, 2, 1 moves two columns right and one row up, from column 0 of row 1 to
    // column 2 of row 2, where the run 2, 3 starts.
    s.pixels = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 0, 1, 2, 0, 1};
    cases.push_back({"rle8 with every escape", s, 6, 4,
                     Indexed(table, {2,      0, 0, 0, 0, 0, /**/ 0, 0, 3, 3, 0, 0, /**/ 0, 0, 0, 0, 0, 0,
                                     /**/ 1, 1, 1, 2, 3, 2})});
  }
  {
    BmpLayout s;
    s.width = 7, s.height = 2, s.bitCount = 4, s.compression = 2;
    // The run 7, 0x12 alternates its two nibbles: 1 2 1 2 1 2 1. The absolute run takes five
    // nibbles, 3 2 1 3 2, from three bytes; the sixth nibble is ignored and a zero byte pads to an
    // even count. One pixel of 3 follows, and the last column of the top row is skipped, so it
    // takes entry 0.
    s.pixels = {7, 0x12, 0, 0, 0, 5, 0x32, 0x13, 0x20, 0, 1, 0x30, 0, 1};
    cases.push_back({"rle4 runs and odd absolute run", s, 7, 2,
                     Indexed(table, {3, 2, 1, 3, 2, 3, 0, /**/ 1, 2, 1, 2, 1, 2, 1})});
  }
  {
    BmpLayout s;
    s.headerSize = 12, s.width = 3, s.bitCount = 1;
    s.table = {MakeColor(10, 20, 30), MakeColor(200, 100, 50)};
    // The leftmost pixel is the highest bit: 0xA0 is 1 0 1 for the bottom row, 0x40 is 0 1 0 for
    // the top one. Each row fills four bytes.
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
    // The pixels are 0x0F00 and 0x0088. Four-bit channels stretch to the full range: 15 gives 255,
    // and 8 gives 8 * 255 / 15 = 136.
    s.pixels = {0x00, 0x0F, 0x88, 0x00};
    cases.push_back({"v5 header, 4-4-4 masks", s, 2, 1, {MakeColor(255, 0, 0), MakeColor(0, 136, 136)}});
  }
  {
    BmpLayout s;  // masks after a 40-byte header, then a colour table that 32-bit pixels do not use
    s.width = 1, s.height = 1, s.bitCount = 32, s.compression = 3, s.colorsUsed = 2;
    s.table = {kBlack, kWhite};
    s.masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}};
    // Little-endian 0x3FF80000. Green is 512 * 255 / 1023 = 127.6, which must round to 128 rather
    // than be cut to 127.
    s.pixels = {0x00, 0x00, 0xF8, 0x3F};  // red 1023, green 512, blue 0
    cases.push_back({"32-bit 10-10-10 masks", s, 1, 1, {MakeColor(255, 128, 0)}});
  }
  {
    BmpLayout s;
    s.width = 2, s.height = -2, s.bitCount = 24, s.table = {};
    // Each row is two blue-green-red triples and two padding bytes. The first row stored is the
    // top one, and the picture's height comes out as 2, not -2.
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
    // A run of four fills the bottom row, the end-of-line code moves up, and another run of four
    // fills the top row.
    s.compression = 1, s.pixels = {4, 1, 0, 0, 4, 2};
    cases.push_back(
        {"rle8 ending at the last pixel", s, 4, 2, Indexed(table, {2, 2, 2, 2, /**/ 1, 1, 1, 1})});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the macro, because a variable made inside ASSERT_NO_THROW would not outlive
    // it.
    Bitmap b;
    ASSERT_NO_THROW(b = ReadBmp(Build(c.layout)));
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    EXPECT_EQ(PixelsOf(b), c.pixels);
  }
}

TEST(BmpRead, MalformedFilesGiveTheirError) {
  const std::string notValid = texts::kBitmapNotValid;
  const std::string endsEarly = texts::kStreamReadError;
  // Starts each case from a fresh valid layout, so changes cannot leak from one case to the next.
  auto with = [](auto change) {
    BmpLayout s;
    change(s);
    return Build(s);
  };
  // The codes are captured by value because the returned lambda runs after this call has ended.
  // The picture stays 4 x 2 with four table entries, which the run-length cases below count on.
  auto rle8 = [](Bytes codes) { return [codes](BmpLayout& s) { s.compression = 1, s.pixels = codes; }; };
  auto masks16 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return [=](BmpLayout& s) {
      // Sixteen zero bytes are exactly two rows of four 16-bit pixels, so the data is complete and
      // the masks alone decide the outcome.
      s.bitCount = 16, s.compression = 3, s.table = {}, s.masks = {{r, g, b}}, s.pixels.assign(16, 0);
    };
  };
  // 14 + 40 + 6 bytes, while the claimed picture needs over 10 GB. The expected error is the early
  // end of the data.
  Bytes sixtyBytes = with([](BmpLayout& s) {
    s.width = 60000, s.height = 60000, s.bitCount = 24, s.table = {}, s.pixels.assign(6, 0);
  });
  Bytes cutHeader = Build(BmpLayout());
  // Keeps the 14-byte file header and 16 of the 40 header bytes.
  cutHeader.resize(30);
  // In the default file the table covers bytes 54 to 69, pixels start at 70 and the file is 78
  // bytes long. An offset of 60 therefore cuts into the table, and 200 entries would end at 54 +
  // 800 = 854.
  const std::pair<const char*, Bytes> notValidCases[] = {
      {"empty file", {}},
      {"no signature", with([](BmpLayout& s) { s.signature = "MB"; })},
      {"signature BA", with([](BmpLayout& s) { s.signature = "BA"; })},
      {"signature AM", with([](BmpLayout& s) { s.signature = "AM"; })},
      {"header cut short", cutHeader},
      {"16-byte header", with([](BmpLayout& s) { s.headerSize = 16; })},
      {"two planes", with([](BmpLayout& s) { s.planes = 2; })},
      {"7 bits per pixel", with([](BmpLayout& s) { s.bitCount = 7; })},
      {"zero width", with([](BmpLayout& s) { s.width = 0; })},
      {"zero height", with([](BmpLayout& s) { s.height = 0; })},
      {"negative width", with([](BmpLayout& s) { s.width = -4; })},
      {"INT32_MIN height", with([](BmpLayout& s) { s.height = INT32_MIN; })},
      {"width over 65535", with([](BmpLayout& s) { s.width = 65536; })},
      {"data offset past the end", with([](BmpLayout& s) { s.dataOffset = 1000; })},
      {"data offset inside the table", with([](BmpLayout& s) { s.dataOffset = 60; })},
      {"257 colours for 8 bits", with([](BmpLayout& s) { s.colorsUsed = 257; })},
      {"table past the end of the file", with([](BmpLayout& s) { s.colorsUsed = 200; })},
      // The data offset lies past the file too, so only the table's own end stops reading it.
      {"table and data past the end", with([](BmpLayout& s) { s.colorsUsed = 200, s.dataOffset = 854; })},
      // One-bit indexes always fit the table, so only the table's end can refuse pixels read from it.
      {"data offset inside a 1-bit table", with([](BmpLayout& s) {
         // The two entries take bytes 54 to 61, so offset 58 points at the second one.
         s.bitCount = 1, s.table = {kBlack, kWhite}, s.dataOffset = 58;
       })},
      {"index past the table", with([](BmpLayout& s) { s.colorsUsed = 3; })},
      {"zero mask", with(masks16(0xF800, 0x07E0, 0))},
      {"non-contiguous mask", with(masks16(0xF800, 0x07E0, 0x0015))},
      {"overlapping masks", with(masks16(0xF800, 0x0FE0, 0x001F))},
      {"mask past 16 bits", with(masks16(0x1F0000, 0x07E0, 0x001F))},
      {"bit fields on 24 bits", with([](BmpLayout& s) { s.bitCount = 24, s.compression = 3, s.table = {}; })},
      {"rle8 on 4 bits", with([](BmpLayout& s) { s.bitCount = 4, s.compression = 1; })},
      {"top-down run-length rows", with([](BmpLayout& s) { s.height = -2, s.compression = 1; })},
      {"jpeg compression", with([](BmpLayout& s) { s.compression = 4; })},
      {"rle run past a row", with(rle8({5, 1, 0, 1}))},
      {"rle absolute run past a row", with(rle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1}))},
      {"rle delta past the picture", with(rle8({0, 2, 0, 3, 0, 1}))},
      {"rle codes after the last row", with(rle8({0, 0, 0, 0, 1, 1, 0, 1}))},
      {"rle index past the table", with(rle8({2, 4, 0, 1}))},
      {"rle4 nibble past the table", with([](BmpLayout& s) {
         // The run yields nibbles 3 and 4; the table ends at entry 3, so the second pixel is
         // refused.
         s.bitCount = 4, s.compression = 2, s.pixels = {2, 0x34};
       })},
  };
  for (const auto& [name, file] : notValidCases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(file), notValid);
  }

  Bytes cut = Build(BmpLayout());
  // Rows here have no padding, so the missing byte is a real pixel, unlike the left-out padding
  // accepted in HandBuiltKinds.
  cut.pop_back();
  // Here the contents are valid as far as they go and simply stop, which gives a different error
  // from a wrong value. With run-length data the test is whether the last pixel was reached: 4, 1,
  // 0, 0, 3, 2 stops one short of it, and 0, 4, 1, 1 promises four indexes but holds two.
  const std::pair<const char*, Bytes> endsEarlyCases[] = {
      {"60-byte file claiming 60000 x 60000", sixtyBytes},
      {"uncompressed data one byte short", cut},
      {"rle data without its end", with(rle8({4, 1, 0, 0}))},
      {"rle data one pixel short of the last", with(rle8({4, 1, 0, 0, 3, 2}))},
      {"rle data ending with a lower row", with(rle8({4, 1}))},
      {"rle absolute run cut short", with(rle8({0, 4, 1, 1}))},
  };
  // Keeps the case name honest if Build or the layout changes.
  ASSERT_EQ(sixtyBytes.size(), 60u);
  for (const auto& [name, file] : endsEarlyCases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(file), endsEarly);
  }

  // Run-length data may expand without bound: the pixel count alone decides, before any allocation.
  const Bytes huge = with([](BmpLayout& s) {
    // 16385 * 16384 is 268451840 pixels, 16384 more than 2^28. The width is below the 65535 limit
    // and the data ends at once with a valid code, so the size is what gets reported.
    s.width = 16385, s.height = 16384, s.compression = 1, s.pixels = {0, 1};
  });
  EXPECT_EQ(ErrorOf(huge), PictureTooLargeText(16385, 16384));
}

// One picture per pixel format, odd width so that rows carry padding, every pixel different.
std::vector<std::pair<const char*, Bitmap>> PicturesOfEveryFormat(int width, int height) {
  std::vector<TColor> grey;
  // Red and green rise while blue falls, which makes the 256 entries distinct, so a shifted or
  // reordered table shows up.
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
  // The binding is a reference, so the pictures in the vector are painted, not copies. Formats
  // with a table or fewer bits store their own version of each colour, and the tests compare
  // against that stored version.
  for (auto& [name, b] : pictures)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        b.SetPixel(x, y, MakeColor(x * 19 % 256, y * 37 % 256, (x + y) * 11 % 256));
  return pictures;
}

TEST(BmpWrite, EveryFormatReadsBackIdentical) {
  // The large pictures' rows go out in several bands.
  for (const auto& [width, height] : {std::pair{13, 7}, std::pair{700, 400}}) {
    for (const auto& [name, original] : PicturesOfEveryFormat(width, height)) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(width));
      Bitmap back;
      ASSERT_NO_THROW(back = ReadBmp(WriteBmp(original)));
      // Compares with the picture after painting, so what the format lost when storing a colour
      // does not count as a writer error.
      ExpectSamePicture(back, original);
    }
  }
}

TEST(BmpWrite, TableFormatWithoutTableWritesColoursItReads) {
  // The file needs a table even though the picture has none, and it has to give the colours Pixel
  // reports for the picture without one.
  const Bitmap noTable(3, 2, PixelFormat::pf8bit);
  const Bitmap back = ReadBmp(WriteBmp(noTable));
  EXPECT_EQ(PixelsOf(back), PixelsOf(noTable));
  // An empty picture gives no bytes at all rather than a header with zero size, which ReadBmp
  // would refuse.
  EXPECT_TRUE(WriteBmp(Bitmap()).empty());
}

TEST(BmpWrite, UnchangedRunLengthPictureGivesItsBytesBack) {
  for (const char* file : {"bmp/good/pal8rle.bmp", "bmp/good/pal4rle.bmp"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = test::ReadBytes(test::TestData(file));
    const Bitmap read = ReadBmp(bytes);
    // The copy must first give the same bytes as the picture it came from, and later lose them
    // without affecting that picture.
    Bitmap copy = read;
    EXPECT_EQ(WriteBmp(copy), bytes);

    // Any change drops the run-length bytes: the picture is then written plain, as it now is.
    copy.SetPixel(5, 5, read.ColorTable()[1]);
    const Bytes changed = WriteBmp(copy);
    // Guards the index below: the compression field is bytes 30 to 33, 16 bytes into the header
    // that follows the 14-byte file header.
    ASSERT_GT(changed.size(), 34u);
    EXPECT_EQ(changed[30], 0) << "compression";
    ExpectSamePicture(ReadBmp(changed), copy);
    EXPECT_EQ(WriteBmp(read), bytes) << "the original keeps its bytes";
  }
}

// Writes the fuzz seed corpus: our writer's pictures in every format and the hand-built kinds.
// VELMARO_BMP_SEEDS=fuzz/corpus/fuzz_bmp test_platform --gtest_also_run_disabled_tests
//   --gtest_filter='BmpSeeds.*'
TEST(BmpSeeds, DISABLED_WriteCorpus) {
  const char* folder = std::getenv("VELMARO_BMP_SEEDS");
  ASSERT_NE(folder, nullptr) << "set VELMARO_BMP_SEEDS to the corpus folder";
  // Turns everything but letters and digits into '-', so "written 16 bits 5-5-5" becomes a plain
  // file name. Two names that differ only in such characters would overwrite each other.
  auto save = [&](std::string name, const Bytes& bytes) {
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // Reports a seed that cannot be read but still writes it, and carries on with the others.
    EXPECT_NO_THROW(ReadBmp(bytes)) << name;
    test::WriteBytes(std::string(folder) + "/" + name + ".bmp", bytes);
  };
  for (const auto& [name, picture] : PicturesOfEveryFormat(5, 3))
    save(std::string("written ") + name, WriteBmp(picture));

  BmpLayout s;
  s.width = 6, s.height = 4, s.compression = 1;
  s.pixels = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 0, 1, 2, 0, 1};
  save("rle8", Build(s));
  // Reset before each seed, since fields left from the previous one, such as compression, would
  // otherwise carry over.
  s = BmpLayout();
  s.width = 7, s.bitCount = 4, s.compression = 2;
  s.pixels = {7, 0x12, 0, 0, 0, 5, 0x32, 0x13, 0x20, 0, 1, 0x30, 0, 1};
  save("rle4", Build(s));
  s = BmpLayout();
  s.headerSize = 12, s.width = 3, s.bitCount = 1, s.table = {kBlack, kWhite};
  s.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
  save("core 1 bit", Build(s));
  s = BmpLayout();
  s.headerSize = 12, s.width = 2, s.bitCount = 24, s.table = {};
  // Two rows of two 3-byte pixels plus two bytes of padding, 16 bytes in all.
  s.pixels.assign(16, 0x5A);
  save("core 24 bits", Build(s));
  s = BmpLayout();
  s.headerSize = 124, s.width = 2, s.height = -1, s.bitCount = 16, s.compression = 3, s.table = {};
  s.masks = {{0x0F00, 0x00F0, 0x000F}}, s.pixels = {0x00, 0x0F, 0x88, 0x00};
  save("v5 top-down 4-4-4", Build(s));
  s = BmpLayout();
  s.headerSize = 108, s.width = 3, s.height = 2, s.bitCount = 4, s.colorsUsed = 4;
  // Three 4-bit pixels take two bytes, padded to four: 0 1 2 in the bottom row, 3 2 1 in the top
  // one, so all four entries are used.
  s.pixels = {0x01, 0x20, 0, 0, 0x32, 0x10, 0, 0};
  save("v4 4 bits", Build(s));
  s = BmpLayout();
  s.width = 1, s.height = 1, s.bitCount = 32, s.compression = 3, s.table = {};
  s.masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}}, s.pixels = {0x00, 0x00, 0xF8, 0x3F};
  save("bitfields 32 after header", Build(s));
}

}  // namespace
}  // namespace velmaro
