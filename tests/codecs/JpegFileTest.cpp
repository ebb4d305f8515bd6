// Our JPEG reader and writer against libjpeg's own djpeg and cjpeg, run on the same files, by every route
// a file takes in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Bitmap.h"
#include "core/Errors.h"
#include "files/InputFiles.h"
#include "codecs/JpegFile.h"
#include "tests/codecs/JpegTools.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using namespace test;

struct DecodeCase {
  const char* file;
  bool grey;
};

class JpegDecodeMatchesDjpeg : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JpegDecodeMatchesDjpeg, InBothModes) {
  const std::string path = InputPath(GetParam().file);
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  for (const bool fewColours : {false, true}) {
    SCOPED_TRACE(fewColours ? "few colours" : "full colour");
    const Bitmap ours = DecodeJpeg(bytes, fewColours);
    const bool quantised = GetParam().grey || fewColours;
    EXPECT_EQ(ours.Format(), quantised ? PixelFormat::pf8bit : PixelFormat::pf24bit);
    if (quantised) {
      EXPECT_LE(ours.ColorTable().size(), 236u);
    }
    if (GetParam().grey) {
      // libjpeg's evenly spaced grey levels, all of them.
      ASSERT_EQ(ours.ColorTable().size(), 236u);
      for (int i = 0; i < 236; ++i) {
        const int v = (i * 255 + 117) / 235;
        EXPECT_EQ(ours.ColorTable()[i], MakeColor(v, v, v)) << i;
      }
    }
    ExpectSamePixels(ours, Djpeg(path, quantised));
    const Bitmap fromFile = DecodeFile(path, fewColours, 1);
    EXPECT_EQ(fromFile.Format(), ours.Format());
    EXPECT_EQ(fromFile.ColorTable(), ours.ColorTable());
    ExpectSamePixels(fromFile, Djpeg(path, quantised));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDecodeMatchesDjpeg,
    ::testing::Values(DecodeCase{"testdata:testimgint.jpg", false},
                      DecodeCase{"testdata:testorig.jpg", false}, DecodeCase{"s420.jpg", false},
                      DecodeCase{"s444.jpg", false}, DecodeCase{"s422.jpg", false},
                      DecodeCase{"progressive.jpg", false}, DecodeCase{"arithmetic.jpg", false},
                      DecodeCase{"restart.jpg", false}, DecodeCase{"rgb.jpg", false},
                      DecodeCase{"grey.jpg", true}, DecodeCase{"grey-progressive.jpg", true}));

TEST(JpegDecode, FileCutShortDecodesLikeDjpeg) {
  const std::vector<std::uint8_t> whole = ReadBytes(TestData("jpeg/testimgint.jpg"));
  for (const std::size_t keep : {whole.size() * 6 / 10, whole.size() - 2}) {
    SCOPED_TRACE(keep);
    const std::string cut = TempDir() + "/cut.jpg";
    WriteBytes(cut,
               std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
    const Bitmap ours = DecodeJpeg(ReadBytes(cut));
    EXPECT_EQ(ours.Width(), 227);
    ExpectSamePixels(ours, Djpeg(cut, false));
  }
}

// A small real file whose frame header claims another size.
std::vector<std::uint8_t> WithClaimedSize(int width, int height, const char* file = "s420.jpg") {
  std::vector<std::uint8_t> bytes = ReadBytes(InputPath(file));
  for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(height);
      bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(width);
      return bytes;
    }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// A progressive file that breaks after its first scan (a second frame header). libjpeg reads every scan
// before the first row comes out: over the pixel cap, only a refusal straight after the header gives the
// size error instead of libjpeg's, and spares the time and memory of the scans.
std::vector<std::uint8_t> BrokenAfterFirstScan(int width, int height) {
  std::vector<std::uint8_t> bytes = WithClaimedSize(width, height, "progressive.jpg");
  int scans = 0;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && ++scans == 2) {
      bytes.resize(i);
      bytes.insert(bytes.end(), {0xFF, 0xC2, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0xFF, 0xD9});
      return bytes;
    }
  ADD_FAILURE() << "no second scan";
  return bytes;
}

TEST(JpegDecode, BadDataGivesLibjpegMessageNumber) {
  const std::vector<std::uint8_t> good = ReadBytes(InputPath("s420.jpg"));
  const std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 20);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "JPEG error #42"},
      {"bitmap bytes", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "JPEG error #53"},
      {"one byte", {0xFF}, "JPEG error #53"},
      {"ends inside the headers", headerOnly, "JPEG error #51"},  // no image in the data
      {"sides over libjpeg's limit", WithClaimedSize(65535, 8), "JPEG error #41"},
      {"zero width", WithClaimedSize(0, 8), "JPEG error #32"},
      {"too many pixels", WithClaimedSize(65500, 65500), PictureTooLargeText(65500, 65500)},
      {"one row above the cap", WithClaimedSize(16384, 16385), PictureTooLargeText(16384, 16385)},
      {"within the cap, broken later", BrokenAfterFirstScan(61, 37), "JPEG error #58"},
      {"above the cap, broken later", BrokenAfterFirstScan(16384, 16385), PictureTooLargeText(16384, 16385)},
  };
  for (const Case& c : cases)
    for (const bool fewColours : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fewColours ? ", few colours" : ""));
      try {
        DecodeJpeg(c.bytes, fewColours);
        ADD_FAILURE() << "decoded";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
}

// A progressive file with its last scan repeated until it has `scans` scans: each repeat is one more
// pass over every block of the picture, and a crafted file may hold thousands.
std::vector<std::uint8_t> WithScans(int scans, int width = 61, int height = 37) {
  std::vector<std::uint8_t> bytes = WithClaimedSize(width, height, "progressive.jpg");
  std::vector<std::size_t> starts;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) starts.push_back(i);
  const std::size_t end = bytes.size() - 2;  // the end-of-image marker
  if (starts.empty() || static_cast<int>(starts.size()) > scans || bytes[end + 1] != 0xD9) {
    ADD_FAILURE() << "not a progressive file of fewer scans";
    return bytes;
  }
  const std::vector<std::uint8_t> last(bytes.begin() + static_cast<std::ptrdiff_t>(starts.back()),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  for (int k = static_cast<int>(starts.size()); k < scans; ++k)
    out.insert(out.end(), last.begin(), last.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// A file past the scan limit is refused with our own text as soon as the scan past it begins; one at the
// limit decodes.
TEST(JpegDecode, ScansPastTheLimitAreRefused) {
  const std::string tooMany = TooManyScansText(100);
  for (const bool fewColours : {false, true}) {
    SCOPED_TRACE(fewColours);
    EXPECT_NO_THROW(DecodeJpeg(WithScans(100), fewColours));
    try {
      DecodeJpeg(WithScans(101), fewColours);
      ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), tooMany);
    }
  }
  try {
    StreamJpeg(
        WithScans(2000, 1024, 1024), 4, [](int, int) {}, [](int, const std::uint8_t*) {});
    ADD_FAILURE() << "streamed";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), tooMany);
  }
}

// Writes the crafted file of the fuzz regressions: 1024 x 1024 claimed, 120 scans.
// VELMARO_JPEG_REGRESSIONS=fuzz/regressions/fuzz_jpeg test_platform --gtest_also_run_disabled_tests
//   --gtest_filter='JpegRegressions.*'
TEST(JpegRegressions, DISABLED_WriteScanBomb) {
  const char* folder = std::getenv("VELMARO_JPEG_REGRESSIONS");
  ASSERT_NE(folder, nullptr) << "set VELMARO_JPEG_REGRESSIONS to the regression folder";
  WriteBytes(std::string(folder) + "/scan-bomb-120-scans.jpg", WithScans(120, 1024, 1024));
}

TEST(JpegDecode, ClaimedSizeWithinTheCapDecodes) {
  // The data runs out long before the claimed rows: libjpeg fills them in and warns.
  const Bitmap b = DecodeJpeg(WithClaimedSize(61, 200));
  EXPECT_EQ(b.Width(), 61);
  EXPECT_EQ(b.Height(), 200);
}

// Every kind of file and of damage in the coded bits gives one answer, read from memory or from a file,
// kept in a picture or streamed: each bit flipped in turn, a cut every few bytes, and 0xFF bytes
// (stuffing, fill bytes and markers) put in, which end the data early, leave libjpeg's zeros in their
// place, or fail.
TEST(JpegDecode, EveryDamageGivesOneAnswerFromEveryRoute) {
  const std::string dir = TempDir();
  WritePpm(dir + "/in.ppm", Synthetic(61, 37));
  const std::vector<std::pair<const char*, QStringList>> variants = {
      {"4:2:0", {}},
      {"4:4:4, quality 100, optimised (codes past 10 bits)",
       {"-sample", "1x1", "-quality", "100", "-optimize"}},
      {"4:2:2, quality 5", {"-sample", "2x1", "-quality", "5"}},
      {"grey", {"-grayscale"}},
      {"restart every row", {"-restart", "1"}},
  };
  for (const auto& [name, options] : variants) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/in.jpg";
    ASSERT_EQ(RunTool("cjpeg", QStringList(options) << "-outfile" << Q(path) << Q(dir + "/in.ppm")), 0);
    const std::vector<std::uint8_t> whole = ReadBytes(path);
    const std::size_t start = EntropyStart(whole);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{{"whole", whole}};
    for (std::size_t i = start; i < whole.size(); i += 11) {
      std::vector<std::uint8_t> flipped = whole;
      flipped[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
      cases.emplace_back("bit flipped at " + std::to_string(i), flipped);
    }
    for (std::size_t keep = start; keep < whole.size(); keep += 23)
      cases.emplace_back(
          "cut at " + std::to_string(keep),
          std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
    const std::vector<std::vector<std::uint8_t>> inserts = {
        {0xFF, 0x00}, {0xFF, 0xFF, 0x00}, {0xFF, 0xD0}, {0xFF, 0xD9},
        {0xFF, 0xC4}, {0xFF, 0xFF, 0xE1}, {0xFF}};
    for (std::size_t i = start; i < whole.size(); i += 61)
      for (const std::vector<std::uint8_t>& insert : inserts) {
        std::vector<std::uint8_t> bytes = whole;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), insert.begin(), insert.end());
        std::string name = "put in at " + std::to_string(i) + ":";
        for (const std::uint8_t byte : insert) name += " " + std::to_string(byte);
        cases.emplace_back(name, bytes);
      }
    for (const auto& [what, bytes] : cases) {
      SCOPED_TRACE(what);
      const Outcome memory = DecodeOutcome(bytes, 1);
      EXPECT_TRUE(DecodeOutcome(bytes, 1, true) == memory) << memory.error;
      EXPECT_TRUE(StreamOutcome(bytes, 1, true) == memory) << memory.error;
    }
  }
}

// libjpeg reads 0xFF 0xFF ... 0x00 in the coded data (a data 0xFF with fill bytes, which no encoder
// writes) one way or the other depending on how much of its buffer is left. Put in all over a file of
// many buffers, it still gives djpeg's pixels from memory and from a file, kept, streamed and in bands.
TEST(JpegDecode, FillBytesBeforeAStuffedByteGiveDjpegsPixelsOnEveryRoute) {
  const std::string dir = TempDir();
  WritePpm(dir + "/in.ppm", Synthetic(1100, 1000));
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    QStringList args{"-quality", "95"};
    if (grey) args << "-grayscale";
    ASSERT_EQ(RunTool("cjpeg", args << "-outfile" << Q(dir + "/clean.jpg") << Q(dir + "/in.ppm")), 0);
    std::vector<std::uint8_t> bytes = ReadBytes(dir + "/clean.jpg");
    for (std::size_t i = EntropyStart(bytes) + 1000; i + 2 < bytes.size(); i += 1777)
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {0xFF, 0xFF, 0x00});
    const std::string path = dir + "/f.jpg";
    WriteBytes(path, bytes);
    const Pnm djpeg = Djpeg(path, grey);
    ExpectSamePixels(DecodeJpeg(bytes), djpeg);
    ExpectSamePixels(DecodeFile(path, false, 1), djpeg);
    const Outcome one = DecodeOutcome(bytes, 1);
    for (const unsigned threads : {1u, 5u})
      for (const bool fromFile : {false, true}) {
        EXPECT_TRUE(DecodeOutcome(bytes, threads, fromFile) == one) << threads << " " << fromFile;
        EXPECT_TRUE(StreamOutcome(bytes, threads, fromFile) == one)
            << "streamed " << threads << " " << fromFile;
      }
  }
}

TEST(JpegDecode, ExceptionFromTheRowSinkStopsTheStream) {
  const std::string dir = TempDir();
  WritePpm(dir + "/big.ppm", Synthetic(1100, 1000));
  ASSERT_EQ(RunTool("cjpeg", {"-outfile", Q(dir + "/big.jpg"), Q(dir + "/big.ppm")}), 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/big.jpg");
  struct Stop {};
  for (const unsigned threads : {1u, 5u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> rows{0};
    EXPECT_THROW(StreamJpeg(
                     bytes, threads, [](int, int) {},
                     [&](int y, const std::uint8_t*) {
                       ++rows;
                       if (y == 500) throw Stop{};
                     }),
                 Stop);
    EXPECT_LT(rows.load(), 1000);  // the others stop at their next chunk
  }
}

TEST(JpegEncode, MatchesCjpegBytes) {
  Bitmap grey8 = DecodeJpeg(ReadBytes(InputPath("grey.jpg")));  // 8 bits with a table
  Bitmap rgb16(23, 9, PixelFormat::pf16bit, {}, ChannelMasks{0xF800, 0x07E0, 0x001F});
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 23; ++x) rgb16.SetPixel(x, y, MakeColor(x * 11, y * 28, 255 - x * 11));
  Bitmap one(1, 1);
  one.SetPixel(0, 0, MakeColor(10, 200, 30));
  const std::vector<std::pair<const char*, Bitmap>> pictures = {
      {"synthetic", Synthetic(61, 37)},
      {"synthetic, several buffers of output", Synthetic(1100, 1000)},
      {"photo", DecodeJpeg(ReadBytes(TestData("jpeg/testimgint.jpg")))},
      {"grey 8-bit", grey8},
      {"16-bit 5-6-5", rgb16},
      {"1 x 1", one},
      {"white 16 x 16", Bitmap(16, 16)},
  };
  for (const auto& [what, picture] : pictures) {
    SCOPED_TRACE(what);
    const std::string dir = TempDir();
    WritePpm(dir + "/in.ppm", picture);
    ASSERT_EQ(RunTool("cjpeg", {"-quality", "100", "-baseline", "-dct", "float", "-outfile",
                                Q(dir + "/ref.jpg"), Q(dir + "/in.ppm")}),
              0);
    EXPECT_TRUE(EncodeJpeg(picture) == ReadBytes(dir + "/ref.jpg"));
  }
}

TEST(JpegEncode, AnErrorOfTheByteSinkEndsTheEncodingAndComesOut) {
  const Bitmap picture = Synthetic(1100, 1000);
  int calls = 0;
  try {
    EncodeJpeg(picture, [&](std::span<const std::uint8_t>) {
      if (++calls == 2) throw Error(texts::kStreamWriteError);
    });
    ADD_FAILURE() << "encoded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), texts::kStreamWriteError);
  }
  EXPECT_EQ(calls, 2);
}

TEST(JpegEncode, PicturesJpegCannotHoldAreRefused) {
  struct Case {
    int width, height;
    const char* message;
  };
  for (const Case& c : {Case{0, 0, "JPEG error #32"}, Case{0, 5, "JPEG error #32"},
                        Case{5, 0, "JPEG error #32"}, Case{65501, 1, "JPEG error #41"}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    try {
      EncodeJpeg(Bitmap(c.width, c.height));
      ADD_FAILURE() << "encoded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace velmaro
