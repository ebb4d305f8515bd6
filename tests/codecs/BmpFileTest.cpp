/*
 * Checks the BMP reader and writer against three kinds of input: sample files on disk, files built
 * byte by byte from a BmpLayout, and pictures written and then read back. Samples are compared
 * pixel by pixel with PNG references or with a known good sample, and damaged input is judged by
 * the exact error text that comes out. The write tests send a picture through WriteBmp and ReadBmp
 * and compare both ends. The helpers at the top turn a failed read into a string and a picture
 * into a flat list of colours, so plain equality checks serve everywhere.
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

#include "codecs/BmpFile.h"
#include "core/Errors.h"
#include "tests/codecs/BmpCases.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using test::BmpLayout;
using test::Build;
using test::Bytes;
using test::Indexed;
using test::PicturesOfEveryFormat;

// Returns an empty string when the read succeeds, so one comparison covers both outcomes. Only
// Error is caught; an exception of another type leaves the helper and fails the test.
std::string ErrorOf(const Bytes& file) {
  try {
    ReadBmp(file);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Lists colours row by row from y = 0, so pixel (x, y) lands at index y * Width() + x. Pixel gives
// colours rather than table indexes, which lets pictures of different formats be compared.
std::vector<TColor> PixelsOf(const Bitmap& b) {
  std::vector<TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y));
  return out;
}

// Stricter than comparing PixelsOf alone: two pictures can show the same colours with another
// format, table or set of masks, and that counts as a difference here.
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
    // Extraction splits at any white space, so file names in the table must not contain blanks.
    fields >> bmp >> png;
    SCOPED_TRACE(bmp);
    const Bitmap bitmap = ReadBmp(test::ReadBytes(test::TestData("bmp/" + bmp)));
    const QImage reference(QString::fromStdString(test::TestData("bmp/" + png)));
    ASSERT_FALSE(reference.isNull());
    // The sizes must agree before the loops start, because they use the bitmap's bounds to index
    // the reference.
    ASSERT_EQ(bitmap.Width(), reference.width());
    ASSERT_EQ(bitmap.Height(), reference.height());
    int wrong = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const QRgb want = reference.pixel(x, y);
        // The increment runs only for a differing pixel, and the first three of those are
        // reported. With ten wrong pixels there are three messages and the final check shows 10.
        if (bitmap.Pixel(x, y) != MakeColor(qRed(want), qGreen(want), qBlue(want)) && wrong++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(wrong, 0);
    ++files;
  }
  // Without this count, a reference list that lost its lines would pass with nothing compared.
  EXPECT_EQ(files, 27);
}

TEST(BmpRead, KeepsTheFilesFormatTableAndMasks) {
  struct Case {
    const char* file;
    PixelFormat format;
    std::size_t tableSize;
    ChannelMasks masks;
  };
  // Table sizes are the number of colours kept, not the number the depth allows: 12 rather than 16
  // for pal4.bmp, 252 rather than 256 for pal8.bmp. A 24-bit picture must come back with no table.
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
    // Masks are compared for 16 and 32 bits only; the empty masks in the other rows are
    // placeholders.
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
  for (const auto& entry : std::filesystem::directory_iterator(test::TestData("bmp/bad"))) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    // Directory order is unspecified, so the expected outcome is looked up by name. A sample
    // without an entry stops the test here instead of being skipped.
    const auto it =
        std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) { return name == c.first; });
    ASSERT_NE(it, std::end(cases)) << "no expected outcome";
    const Bytes bytes = test::ReadBytes(entry.path().string());
    EXPECT_EQ(ErrorOf(bytes), it->second);
    if (it->second.empty()) {
      EXPECT_EQ(PixelsOf(ReadBmp(bytes)), PixelsOf(pal1));
    }
    ++checked;
  }
  // The reverse check: an entry whose file is gone leaves the count short.
  EXPECT_EQ(checked, static_cast<int>(std::size(cases)));
}

TEST(BmpRead, HandBuiltKinds) {
  for (const test::BmpKind& c : test::HandBuiltKinds()) {
    SCOPED_TRACE(c.name);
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
  // Applies one change to a default layout and returns the built bytes, so a case differs from the
  // default file only in what its change sets.
  auto with = [](auto change) {
    BmpLayout s;
    change(s);
    return Build(s);
  };
  // Returns a change to pass to the helper above, not a file. The codes are captured by copy
  // because the returned lambda outlives the parameter.
  auto rle8 = [](Bytes codes) { return [codes](BmpLayout& s) { s.compression = 1, s.pixels = codes; }; };
  auto masks16 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return [=](BmpLayout& s) {
      s.bitCount = 16, s.compression = 3, s.table = {}, s.masks = {{r, g, b}}, s.pixels.assign(16, 0);
    };
  };
  // The headers take 54 bytes and the pixels 6, against a claim of 60000 * 60000 * 3 = 10.8
  // billion bytes, more than 32 bits can count. The expected error is the early end, not the
  // picture size, so for uncompressed data the missing bytes decide first.
  Bytes sixtyBytes = with([](BmpLayout& s) {
    s.width = 60000, s.height = 60000, s.bitCount = 24, s.table = {}, s.pixels.assign(6, 0);
  });
  Bytes cutHeader = Build(BmpLayout());
  // Thirty bytes end just before the compression field, inside the second header.
  cutHeader.resize(30);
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
         // The two entries fill bytes 54 to 61, so offset 58 points at the second one.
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
         // A run of two pixels takes the high nibble first: 3 is the last index of the four-colour
         // table, 4 lies past it. The data has no end code either, but the bad index is met first.
         s.bitCount = 4, s.compression = 2, s.pixels = {2, 0x34};
       })},
  };
  for (const auto& [name, file] : notValidCases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(file), notValid);
  }

  Bytes cut = Build(BmpLayout());
  // The headers still describe the whole picture, so this must count as an early end, not as an
  // invalid file.
  cut.pop_back();
  // What is present here is well formed and merely stops too soon. In {4, 1, 0, 0, 3, 2} the first
  // run fills a row of four, 0 0 ends the row, and the last run gives three of the next four
  // pixels with no end code after it.
  const std::pair<const char*, Bytes> endsEarlyCases[] = {
      {"60-byte file claiming 60000 x 60000", sixtyBytes},
      {"uncompressed data one byte short", cut},
      {"rle data without its end", with(rle8({4, 1, 0, 0}))},
      {"rle data one pixel short of the last", with(rle8({4, 1, 0, 0, 3, 2}))},
      {"rle data ending with a lower row", with(rle8({4, 1}))},
      {"rle absolute run cut short", with(rle8({0, 4, 1, 1}))},
  };
  ASSERT_EQ(sixtyBytes.size(), 60u);
  for (const auto& [name, file] : endsEarlyCases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(file), endsEarly);
  }

  // Run-length data may expand without bound: the pixel count alone decides, before any allocation.
  const Bytes huge = with([](BmpLayout& s) {
    // The codes 0 1 mean end of bitmap, so two bytes of data are complete for a picture of any
    // size. The width is one column more than 16384 x 16384.
    s.width = 16385, s.height = 16384, s.compression = 1, s.pixels = {0, 1};
  });
  EXPECT_EQ(ErrorOf(huge), PictureTooLargeText(16385, 16384));
}

TEST(BmpWrite, EveryFormatReadsBackIdentical) {
  // The large pictures' rows go out in several bands.
  for (const auto& [width, height] : {std::pair{13, 7}, std::pair{700, 400}}) {
    // A width of 13 leaves rows that need padding to four bytes at every depth below 32 bits: 39
    // bytes become 40 at 24 bits, and 13 bits become 4 bytes at one bit.
    for (const auto& [name, original] : PicturesOfEveryFormat(width, height)) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(width));
      Bitmap back;
      ASSERT_NO_THROW(back = ReadBmp(WriteBmp(original)));
      ExpectSamePicture(back, original);
    }
  }
}

TEST(BmpWrite, TableFormatWithoutTableWritesColoursItReads) {
  const Bitmap noTable(3, 2, PixelFormat::pf8bit);
  // Only colours are compared below, since the file may carry a table that the original lacks.
  const Bitmap back = ReadBmp(WriteBmp(noTable));
  EXPECT_EQ(PixelsOf(back), PixelsOf(noTable));
  EXPECT_TRUE(WriteBmp(Bitmap()).empty());
}

TEST(BmpWrite, UnchangedRunLengthPictureGivesItsBytesBack) {
  for (const char* file : {"bmp/good/pal8rle.bmp", "bmp/good/pal4rle.bmp"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = test::ReadBytes(test::TestData(file));
    const Bitmap read = ReadBmp(bytes);
    // The change further down is made to this copy, so the last check can show that the picture it
    // came from is unaffected.
    Bitmap copy = read;
    EXPECT_EQ(WriteBmp(copy), bytes);

    // Any change drops the run-length bytes: the picture is then written plain, as it now is.
    copy.SetPixel(5, 5, read.ColorTable()[1]);
    const Bytes changed = WriteBmp(copy);
    // The compression field occupies bytes 30 to 33, so the size is checked before indexing into
    // it.
    ASSERT_GT(changed.size(), 34u);
    EXPECT_EQ(changed[30], 0) << "compression";
    ExpectSamePicture(ReadBmp(changed), copy);
    EXPECT_EQ(WriteBmp(read), bytes) << "the original keeps its bytes";
  }
}

}  // namespace
}  // namespace velmaro
