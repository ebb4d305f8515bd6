// What "Open" and "Save" of the picture menu do with files: which reader a name picks, the error texts,
// and saves that never lose or leave a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "core/Bitmap.h"
#include "core/Errors.h"
#include "files/PictureFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using test::ErrorOf;
using test::ReadBytes;
using test::TempDir;
using test::TestData;
using test::WriteBytes;

// The colour depends on the position alone, so two calls with the same arguments give equal
// pictures, and tests may build the expected one anew. At x = 2, y = 3 the three parts are 74, 159
// and 42. Neighbouring pixels differ, so swapped or shifted rows show up.
Bitmap Pattern(int width, int height, PixelFormat format = PixelFormat::pf24bit,
               std::vector<TColor> table = {}, std::optional<ChannelMasks> masks = std::nullopt) {
  Bitmap b(width, height, format, std::move(table), masks);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, MakeColor(x * 37 % 256, y * 53 % 256, (x * y * 7) % 256));
  return b;
}

// The sizes are compared first so that no pixel is read outside the smaller picture. Formats are
// not compared: tests that care check them on their own. A failed ASSERT leaves this helper only,
// not the test that called it.
void ExpectSamePixels(const Bitmap& a, const Bitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << ", " << y;
}

// A set, because the order in which a folder lists its entries is not fixed. Subfolders are named
// too, but not entered.
std::set<std::string> FolderNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Read on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<std::uint8_t>& JpegBytes() {
  static const std::vector<std::uint8_t> bytes = ReadBytes(TestData("jpeg/testimgint.jpg"));
  return bytes;
}

// 13 pixels of three bytes make 39 bytes a row, so each stored row carries a padding byte.
const std::vector<std::uint8_t>& BmpBytes() {
  static const std::vector<std::uint8_t> bytes = WriteBmp(Pattern(13, 5));
  return bytes;
}

TEST(FileExtension, FromTheLastDotAfterTheLastSlash) {
  // A dot before the last slash belongs to a folder, so "dir.bmp/noext" has no extension, while a
  // name that starts with its only dot is all extension. The case of the letters is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"scan.bmp", ".bmp"},
      {"/a/b/photo.JPG", ".JPG"},
      {"photo.jpeg", ".jpeg"},
      {"archive.bmp.jpg", ".jpg"},
      {"noext", ""},
      {"dir.bmp/noext", ""},
      {"/x/.bmp", ".bmp"},
      {"trailing.", "."},
      {"dir.v2/scan.bmp", ".bmp"},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(FileExtension(path), extension) << path;
}

TEST(OpenPictureFile, NameChoosesTheReader) {
  const Bitmap jpeg = DecodeJpeg(JpegBytes());
  const Bitmap bmp = ReadBmp(BmpBytes());
  struct Case {
    const char* name;
    bool bitmapContent;
    const char* outcome;  // "bmp", "jpeg" or the error text
  };
  // Exactly ".bmp" picks the bitmap reader; other names, even without an extension, go to the JPEG
  // reader. The content does not help: a bitmap named scan.jpg fails in the JPEG reader, and a
  // JPEG named photo.bmp in the bitmap one.
  const std::vector<Case> cases = {
      {"scan.bmp", true, "bmp"},
      {"photo.jpg", false, "jpeg"},
      {"photo.JPG", false, "jpeg"},
      {"photo.jpeg", false, "jpeg"},
      {"photo", false, "jpeg"},
      {"photo.bmp.jpg", false, "jpeg"},
      {"scan.BMP", true, "JPEG error #53"},  // the extension test is byte for byte
      {"scan.Bmp", true, "JPEG error #53"},
      {"scan.jpg", true, "JPEG error #53"},
      {"photo.bmp", false, texts::kBitmapNotValid},
  };
  const std::string dir = TempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    // Written anew for each case, so names that differ only in case also work on a file system
    // that treats them as one.
    WriteBytes(path, c.bitmapContent ? BmpBytes() : JpegBytes());
    const std::string outcome = c.outcome;
    if (outcome == "bmp" || outcome == "jpeg") {
      ExpectSamePixels(OpenPictureFile(path, false), outcome == "bmp" ? bmp : jpeg);
    } else {
      EXPECT_EQ(ErrorOf([&] { OpenPictureFile(path, false); }), outcome);
    }
  }
}

TEST(OpenPictureFile, FewColoursReachesTheDecoder) {
  const std::string path = TempDir() + "/photo.jpg";
  WriteBytes(path, JpegBytes());
  const Bitmap b = OpenPictureFile(path, true);
  // Checked separately because ExpectSamePixels does not look at the format.
  EXPECT_EQ(b.Format(), PixelFormat::pf8bit);
  ExpectSamePixels(b, DecodeJpeg(JpegBytes(), true));
}

// An empty file has an error number of its own, apart from #53 for bytes that are there but are no
// JPEG.
TEST(OpenPictureFile, EmptyFileIsJpegError42) {
  const std::string path = TempDir() + "/empty.jpg";
  WriteBytes(path, {});
  EXPECT_EQ(ErrorOf([&] { OpenPictureFile(path, false); }), "JPEG error #42");
}

TEST(OpenPictureFile, UnreadableNamesGiveCannotOpenWithTheAbsolutePath) {
  const std::string dir = TempDir();
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process. ErrorOf catches the errors, so it is put back
  // before any check on them can fail.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
  const std::string missing = ErrorOf([] { OpenPictureFile("missing.jpg", false); });
  // The path in the message is tidied as text: the folder "sub" does not exist, yet "sub/.." drops
  // out.
  const std::string missingBmp = ErrorOf([] { OpenPictureByContent("sub/../missing.bmp"); });
  QDir::setCurrent(before);
  EXPECT_EQ(missing, "Cannot open file \"" + dir + "/missing.jpg\". No such file or directory");
  EXPECT_EQ(missingBmp, "Cannot open file \"" + dir + "/missing.bmp\". No such file or directory");
  EXPECT_EQ(ErrorOf([&] { OpenPictureFile(dir, false); }),
            "Cannot open file \"" + dir + "\". Is a directory");
}

TEST(OpenPictureFile, FileFarBeyondAnyPictureIsRefusedUnread) {
  const std::string path = TempDir() + "/huge.jpg";
  WriteBytes(path, {});
  // One byte more than 2 GiB.
  std::filesystem::resize_file(path, (std::uintmax_t{2} << 30) + 1);  // sparse: nothing is written
  EXPECT_EQ(ErrorOf([&] { OpenPictureFile(path, false); }), CannotOpenFileText(path, EFBIG));
}

TEST(OpenPictureByContent, FirstBytesChooseTheReader) {
  const std::string dir = TempDir();
  WriteBytes(dir + "/scan.jpg", BmpBytes());
  WriteBytes(dir + "/photo.bmp", JpegBytes());
  // Five bytes that are no bitmap signature go to the JPEG reader, so the error is that reader's.
  WriteBytes(dir + "/text.bmp", {'h', 'e', 'l', 'l', 'o'});
  WriteBytes(dir + "/empty.bmp", {});
  ExpectSamePixels(OpenPictureByContent(dir + "/scan.jpg"), ReadBmp(BmpBytes()));
  ExpectSamePixels(OpenPictureByContent(dir + "/photo.bmp"), DecodeJpeg(JpegBytes()));
  EXPECT_EQ(ErrorOf([&] { OpenPictureByContent(dir + "/text.bmp"); }), "JPEG error #53");
  EXPECT_EQ(ErrorOf([&] { OpenPictureByContent(dir + "/empty.bmp"); }), "JPEG error #42");
}

TEST(SavePictureFile, FormatNotExtensionDecidesAndReopens) {
  const Bitmap picture = Pattern(29, 11);
  const std::string dir = TempDir();
  SavePictureFile(dir + "/a.bmp", picture, PictureFileFormat::Bmp);
  SavePictureFile(dir + "/b.jpg", picture, PictureFileFormat::Jpeg);
  SavePictureFile(dir + "/c.jpg", picture, PictureFileFormat::Bmp);
  SavePictureFile(dir + "/d.bmp", picture, PictureFileFormat::Jpeg);
  EXPECT_TRUE(ReadBytes(dir + "/a.bmp") == WriteBmp(picture));
  EXPECT_TRUE(ReadBytes(dir + "/c.jpg") == WriteBmp(picture));
  EXPECT_TRUE(ReadBytes(dir + "/b.jpg") == EncodeJpeg(picture));
  EXPECT_TRUE(ReadBytes(dir + "/d.bmp") == EncodeJpeg(picture));
  ExpectSamePixels(OpenPictureFile(dir + "/a.bmp", false), picture);
  // JPEG loses detail, so the reopened picture is compared with a decoded encoding of the
  // original; the bitmap above must match the original itself.
  ExpectSamePixels(OpenPictureFile(dir + "/b.jpg", false), DecodeJpeg(EncodeJpeg(picture)));
  // d.bmp holds JPEG data under the bitmap name: only the content reader opens it.
  EXPECT_EQ(ErrorOf([&] { OpenPictureFile(dir + "/d.bmp", false); }), texts::kBitmapNotValid);
  ExpectSamePixels(OpenPictureByContent(dir + "/d.bmp"), DecodeJpeg(EncodeJpeg(picture)));
  EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"a.bmp", "b.jpg", "c.jpg", "d.bmp"}));
}

TEST(SavePictureFile, ReplacesAnExistingFileAndLeavesTheUsersJpg1Alone) {
  const std::string dir = TempDir();
  const std::vector<std::uint8_t> users = {'m', 'i', 'n', 'e'};
  WriteBytes(dir + "/photo.jpg", users);
  WriteBytes(dir + "/photo.jpg1", users);
  SavePictureFile(dir + "/photo.jpg", Pattern(8, 8), PictureFileFormat::Jpeg);
  EXPECT_TRUE(ReadBytes(dir + "/photo.jpg") == EncodeJpeg(Pattern(8, 8)));
  // A save that used the target's name plus "1" for its temporary file would overwrite or remove
  // this one.
  EXPECT_TRUE(ReadBytes(dir + "/photo.jpg1") == users);
  EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"photo.jpg", "photo.jpg1"}));
}

// Going straight from the picture to JPEG must give what writing it as a bitmap, reading that back and
// encoding the result would give, for every pixel format.
TEST(SavePictureFile, JpegFromAnyFormatEqualsTheBitmapRoundTrip) {
  // Four entries where 8 bits could address 256: the short table has to survive the way to JPEG.
  const std::vector<TColor> greys = {kBlack, MakeColor(85, 85, 85), MakeColor(170, 170, 170), kWhite};
  std::vector<TColor> palette16, palette256;
  for (int i = 0; i < 16; ++i) palette16.push_back(MakeColor(i * 17, 255 - i * 17, (i * 90) % 256));
  for (int i = 0; i < 256; ++i) palette256.push_back(MakeColor(i, (i * 3) % 256, 255 - i));
  // A width of 19 leaves padding at the end of the rows in every depth but 32 bits: 19 bits take 3
  // bytes stored as 4, and 57 bytes at 24 bits are stored as 60. The last masks give each channel
  // 10 bits, so values must be scaled down to 8.
  const std::vector<std::pair<const char*, Bitmap>> pictures = {
      {"1 bit", Pattern(19, 7, PixelFormat::pf1bit, {kBlack, kWhite})},
      {"4 bits", Pattern(19, 7, PixelFormat::pf4bit, palette16)},
      {"8 bits, short table", Pattern(19, 7, PixelFormat::pf8bit, greys)},
      {"8 bits", Pattern(19, 7, PixelFormat::pf8bit, palette256)},
      {"16 bits 5-5-5", Pattern(19, 7, PixelFormat::pf16bit)},
      {"16 bits 5-6-5", Pattern(19, 7, PixelFormat::pf16bit, {}, ChannelMasks{0xF800, 0x07E0, 0x001F})},
      {"24 bits", Pattern(19, 7)},
      {"32 bits", Pattern(19, 7, PixelFormat::pf32bit)},
      {"32 bits, other masks",
       Pattern(19, 7, PixelFormat::pf32bit, {}, ChannelMasks{0x3FF00000, 0xFFC00, 0x3FF})},
      {"run-length file", ReadBmp(ReadBytes(TestData("bmp/good/pal8rle.bmp")))},
  };
  for (const auto& [what, picture] : pictures) {
    SCOPED_TRACE(what);
    // The encoder is checked by itself first, then the saved file, so a failure tells which of the
    // two differs.
    EXPECT_TRUE(EncodeJpeg(picture) == EncodeJpeg(ReadBmp(WriteBmp(picture))));
    const std::string path = TempDir() + "/out.jpg";
    SavePictureFile(path, picture, PictureFileFormat::Jpeg);
    EXPECT_TRUE(ReadBytes(path) == EncodeJpeg(ReadBmp(WriteBmp(picture))));
  }
}

TEST(SavePictureFile, WriteFailingHalfwayLeavesTheOldFile) {
  const std::string dir = TempDir();
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir + "/photo.jpg", old);
  // A file size limit makes the write itself fail part of the way through, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Without this the signal sent at the limit would end the test program before the write could
  // return its error.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Too few bytes for the JPEG of a 64 x 64 picture, so the write begins and then fails.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error =
      ErrorOf([&] { SavePictureFile(dir + "/photo.jpg", Pattern(64, 64), PictureFileFormat::Jpeg); });
  // The limit is lifted before the signal handling returns, and both before the checks, so a
  // failed check cannot leave them behind.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, texts::kStreamWriteError);
  EXPECT_TRUE(ReadBytes(dir + "/photo.jpg") == old);
  EXPECT_EQ(FolderNames(dir), std::set<std::string>{"photo.jpg"});
}

TEST(SavePictureFile, FailedSaveLeavesTheOldFileAndNothingElse) {
  const std::string dir = TempDir();
  const std::vector<std::uint8_t> old = WriteBmp(Pattern(3, 3));
  WriteBytes(dir + "/old.jpg", old);
  std::filesystem::create_directory(dir + "/folder.jpg");
  struct Case {
    const char* what;
    std::string path;
    Bitmap picture;
    PictureFileFormat format;
    std::string message;
  };
  // The first three fail on the picture, the others on the target. Either way the message must be
  // the exact one, and the file already at the path must stay.
  const std::vector<Case> cases = {
      {"empty picture as JPEG", dir + "/old.jpg", Bitmap(0, 0), PictureFileFormat::Jpeg, "JPEG error #32"},
      {"0 x 4 as JPEG", dir + "/old.jpg", Bitmap(0, 4), PictureFileFormat::Jpeg, "JPEG error #32"},
      {"too wide for JPEG", dir + "/old.jpg", Bitmap(65501, 1), PictureFileFormat::Jpeg, "JPEG error #41"},
      {"target is a folder", dir + "/folder.jpg", Pattern(4, 4), PictureFileFormat::Jpeg,
       CannotCreateFileText(dir + "/folder.jpg", EISDIR)},
      {"bitmap onto a folder", dir + "/folder.jpg", Pattern(4, 4), PictureFileFormat::Bmp,
       CannotCreateFileText(dir + "/folder.jpg", EISDIR)},
      {"missing folder", dir + "/missing/x.bmp", Pattern(4, 4), PictureFileFormat::Bmp,
       CannotCreateFileText(dir + "/missing/x.bmp", ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { SavePictureFile(c.path, c.picture, c.format); }), c.message);
    // Checked after every case because they share the folder: each has to leave it as the next one
    // expects it.
    EXPECT_TRUE(ReadBytes(dir + "/old.jpg") == old);
    EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"old.jpg", "folder.jpg"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/folder.jpg"));
  }
}

// Bitmap files for the readers that never hold a file whole: every sample, cut short anywhere, with
// far-off pixel data, and with rows enough for several bands, bottom-up and top-down.
// An RLE8 picture of several bands: rows of many short runs, a long run and an absolute run, with deltas
// that skip from one band deep into the next and past a whole band, and an end of bitmap rows before the
// top. `fault` 1 puts an index past the table among the short runs of row 550, 2 makes them pass its end.
std::vector<std::uint8_t> RunLengthBands(int fault = 0) {
  const int width = 700, height = 1200;
  // Only the headers and the colour table of this file are kept; the rows are cut off at the data
  // offset, stored from byte 10, and run-length codes take their place.
  std::vector<std::uint8_t> file =
      WriteBmp(Bitmap(width, height, PixelFormat::pf8bit, {kBlack, kWhite, 0x336699}));
  const std::size_t data = file[10] | file[11] << 8 | file[12] << 16;
  file.resize(data);
  const auto code = [&](std::initializer_list<int> bytes) {
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  // Rows count from the bottom, as run-length bitmaps store them. The jump at row 600 leads to row
  // 1160, which is the last one coded; rows 1161 to 1199 are left to the end-of-bitmap code.
  for (int row = 0; row < height - 50; ++row) {
    if (row == 300) {
      code({0, 2, 10, 200});  // rows 300 to 499 left at entry 0, then row 500 from x = 10
      row = 500;
      code({5, 1});
    } else if (row == 600) {
      // A delta moves up at most 255 rows, so three are needed: 255 + 255 + 50 = 560, from row 600
      // to row 1160.
      code({0, 2, 0, 255, 0, 2, 0, 255, 0, 2, 0, 50});  // past the whole band of rows 748 to 1121
      row = 1160;
    }
    // 100 runs of one to three pixels cover about 200, and with the codes after them a row stays
    // well within 700. The 400 runs of fault 2 cover 800.
    const int runs = row == 550 && fault == 2 ? 400 : 100;
    // The table has entries 0 to 2, so index 3 is the first one past it.
    for (int i = 0; i < runs; ++i) code({1 + (row + i) % 3, row == 550 && fault == 1 && i == 50 ? 3 : i % 3});
    code({row % 200 + 1, row % 3});
    // An absolute run of five indices; the 0 after them is padding, since such runs take an even
    // number of bytes. The next code ends the row.
    code({0, 5, 1, 2, 1, 2, 1, 0});
    code({0, 0});
  }
  code({0, 1});
  // The codes changed the length, so the file size at byte 2 and the image size at byte 34 are
  // written again, low byte first. Byte 30 then marks the data as RLE8.
  const std::uint32_t size = static_cast<std::uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    file[34 + i] = static_cast<std::uint8_t>((size - data) >> (8 * i));
  }
  file[30] = 1;
  return file;
}

// Shared by the reading and the rewriting test. The latter looks cases up by name, so renaming one
// here means changing its list as well.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> BandedReadCases() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const char* folder : {"bmp/good", "bmp/bad"})
    for (const auto& entry : std::filesystem::directory_iterator(TestData(folder)))
      files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
  const std::vector<std::uint8_t> rgb24 = ReadBytes(TestData("bmp/good/rgb24.bmp"));
  // The cuts fall inside the signature, one byte short of the 14-byte file header, where a 40-byte
  // info header would end (14 + 40 = 54), shortly after that, halfway, and one byte before the
  // end.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{13}, std::size_t{54}, std::size_t{60},
                                rgb24.size() / 2, rgb24.size() - 1})
    files.emplace_back("cut " + std::to_string(cut), std::vector(rgb24.begin(), rgb24.begin() + cut));
  std::vector<std::uint8_t> farOff = rgb24;  // pixel data 2 MiB after the headers
  const std::uint32_t offset = farOff[10] | farOff[11] << 8 | farOff[12] << 16 | farOff[13] << 24;
  farOff.insert(farOff.begin() + offset, std::size_t{2} << 20, 0x5A);
  // The stored offset moves by the same 2 MiB as the pixels; otherwise the filler would be read as
  // pixel data.
  const std::uint32_t moved = offset + (std::uint32_t{2} << 20);
  for (int i = 0; i < 4; ++i) farOff[10 + i] = static_cast<std::uint8_t>(moved >> (8 * i));
  files.emplace_back("far-off pixels", farOff);
  // 2100 bytes a row times 400 rows make 840000 bytes. The pictures named "several bands" must
  // stay larger than one band, or they no longer test the step from one to the next.
  files.emplace_back("several bands", WriteBmp(Pattern(700, 400)));
  files.emplace_back("several bands, 8 bits",
                     WriteBmp(Pattern(900, 700, PixelFormat::pf8bit, {kBlack, kWhite, 0x336699})));
  // The same rows stored top row first, marked by a negative height.
  const int width = 301, height = 1000;
  std::vector<std::uint8_t> topDown = WriteBmp(Pattern(width, height));
  // 301 pixels take 903 bytes, padded to 904. The pixel rows come last in the file, so their start
  // is found by counting back from its end.
  const std::size_t stride = (width * 3 + 3) / 4 * 4, data = topDown.size() - stride * height;
  // Swapping each row of one half with its mirror row turns the order round; with the negative
  // height the picture itself stays the same.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(topDown.begin() + data + stride * y, topDown.begin() + data + stride * (y + 1),
                     topDown.begin() + data + stride * (height - 1 - y));
  // -1000 in two's complement is FFFFFC18, stored low byte first as 18 FC FF FF.
  for (int i = 0; i < 4; ++i) topDown[22 + i] = static_cast<std::uint8_t>(-height >> (8 * i));
  files.emplace_back("several bands, top-down", topDown);
  files.emplace_back("several bands, run-length", RunLengthBands());
  files.emplace_back("run-length index past the table", RunLengthBands(1));
  files.emplace_back("run-length runs past a row", RunLengthBands(2));
  return files;
}

// A bitmap file is read row by row into its picture, never held whole: the picture, or the error, is
// the one its whole bytes give.
TEST(OpenPictureByContent, BitmapReadInPlaceIsWhatItsBytesGive) {
  const std::string dir = TempDir();
  const auto files = BandedReadCases();
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/in.bmp";
    WriteBytes(path, bytes);
    std::string expectedError, error;
    Bitmap expected, read;
    try {
      // The reference comes from the same bytes in memory, with the same second argument as the
      // file read below.
      expected = OpenPictureContent(bytes, 1);
    } catch (const Error& e) {
      expectedError = e.what();
    }
    try {
      read = OpenPictureByContent(path, 1);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, expectedError);
    // Once both have failed alike there is no picture to compare.
    if (!expectedError.empty()) continue;
    EXPECT_EQ(read.Format(), expected.Format());
    EXPECT_EQ(read.ColorTable(), expected.ColorTable());
    ExpectSamePixels(read, expected);
    // The path ends in ".bmp", so opening by name also takes the bitmap reader; its width alone is
    // compared here.
    EXPECT_EQ(OpenPictureFile(path, false).Width(), expected.Width());
  }
}

// A bitmap changed a band at a time is written as the whole picture, changed the same way, would be:
// the change sees each row at its place, whichever way the file stores them; a file that must be read
// whole is left to that (false), and an invalid one fails as its whole bytes do, with nothing written.
// Opened once for its kind, its size and its reading: reads within, across and past the first bytes give
// the file's own bytes; what is no picture file is not opened at all.
TEST(PictureFileInPlace, ReadsTheFilesBytesWhereverTheyLie) {
  const std::string dir = TempDir();
  std::vector<std::uint8_t> bytes(40000);
  // i * 131 by itself repeats every 256 bytes, so a read off by a multiple of 256 would go
  // unnoticed; i / 256 makes neighbouring blocks differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
  // The JPEG signature is enough here: the bytes after it are never decoded.
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  WriteBytes(dir + "/large.jpg", bytes);
  const std::vector<std::uint8_t> small(bytes.begin(), bytes.begin() + 100);
  WriteBytes(dir + "/small.jpg", small);

  const PictureFileInPlace large(dir + "/large.jpg");
  ASSERT_TRUE(large.IsOpen());
  EXPECT_TRUE(large.IsJpeg());
  EXPECT_EQ(large.Size(), bytes.size());
  // 16377 plus 20 bytes reaches across position 16384. At 39990 only 10 of the 100 bytes asked for
  // are left, and at 50000 none, which gives a count of 0 and no error.
  const struct {
    std::uint64_t at;
    std::size_t count, expected;
  } reads[] = {{0, 10, 10}, {16384 - 7, 20, 20}, {20000, 5000, 5000}, {39990, 100, 10}, {50000, 4, 0}};
  for (const auto& r : reads) {
    std::vector<std::uint8_t> into(r.count);
    ASSERT_EQ(large.ReadAt(r.at, into), r.expected) << r.at;
    // Drops the part of the buffer that was not filled, so only bytes from the file are compared.
    into.resize(r.expected);
    EXPECT_TRUE(std::equal(into.begin(), into.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at)))
        << r.at;
  }
  const PictureFileInPlace whole(dir + "/small.jpg");
  std::vector<std::uint8_t> into(300);
  ASSERT_EQ(whole.ReadAt(0, into), small.size());
  into.resize(small.size());
  EXPECT_EQ(into, small);

  // One byte is too short for a signature. The pipe has no writer, so an ordinary blocking open
  // for reading would hang the test there.
  WriteBytes(dir + "/one.jpg", {0xFF});
  ASSERT_EQ(::mkfifo((dir + "/fifo.jpg").c_str(), 0600), 0);
  for (const char* name : {"one.jpg", "fifo.jpg", "missing.jpg", ""})  // "": the folder
    EXPECT_FALSE(PictureFileInPlace(dir + "/" + name).IsOpen()) << name;
  WriteBytes(dir + "/picture.bmp", BmpBytes());
  EXPECT_FALSE(PictureFileInPlace(dir + "/picture.bmp").IsJpeg());
}

TEST(RewriteBitmapFile, BandsGiveTheFileOfTheWholeChangedPicture) {
  const std::string dir = TempDir();
  // Cases that must be rewritten in bands. Without this list, a function that left every file to
  // the whole-picture way would pass. Cases not named here, such as "far-off pixels", may go
  // either way.
  const std::set<std::string> mustStream = {"rgb24.bmp",
                                            "rgb32bf.bmp",
                                            "pal8rle.bmp",
                                            "pal4rle.bmp",
                                            "several bands",
                                            "several bands, top-down",
                                            "several bands, run-length"};
  // `y` is the row in the whole picture, `row` its place in the bitmap at hand. The marked column
  // follows y, so a band that reports a wrong top gets its marks in the wrong columns: row 0 of a
  // band with top 374 is marked at x = 374 if the picture is 700 wide.
  const auto mark = [](Bitmap& picture, int y, int row) {
    picture.SetPixel(y % picture.Width(), row, kBlack);
  };
  for (const auto& [name, bytes] : BandedReadCases()) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/in.bmp";
    WriteBytes(path, bytes);
    std::string expectedError, error;
    std::vector<std::uint8_t> expected, written;
    try {
      Bitmap picture = ReadBmp(bytes);
      for (int y = 0; y < picture.Height(); ++y) mark(picture, y, y);
      expected = WriteBmp(picture);
    } catch (const Error& e) {
      expectedError = e.what();
    }
    // -1 stands for a height not yet reported; the band callback checks that it came first.
    int height = -1, rows = 0;
    bool streamed = false;
    try {
      streamed = RewriteBitmapFile(
          path, [&](int h) { height = h; },
          [&](Bitmap& band, int top) {
            EXPECT_GE(height, 0);
            // `top` places the band, so the marks do not depend on the order in which bands
            // arrive; `rows` adds up over all of them and must reach the height.
            for (int i = 0; i < band.Height(); ++i, ++rows) mark(band, top + i, i);
          },
          [&](std::span<const std::uint8_t> piece) {
            // Pieces are joined as they come, so they have to arrive from the start of the file to
            // its end.
            written.insert(written.end(), piece.begin(), piece.end());
          });
    } catch (const Error& e) {
      error = e.what();
    }
    // False without an error leaves the file to the caller, who can still start from nothing
    // because no piece has gone out.
    if (!streamed && error.empty()) {
      EXPECT_TRUE(written.empty());
      EXPECT_FALSE(mustStream.contains(name));
      continue;
    }
    EXPECT_EQ(error, expectedError);
    if (!expectedError.empty()) {
      // When ReadBmp refuses the file, the refusal must come before the first piece, even if the
      // bad row lies several bands in.
      EXPECT_TRUE(written.empty());
      continue;
    }
    EXPECT_EQ(rows, height);
    EXPECT_TRUE(written == expected);
  }
}

}  // namespace
}  // namespace velmaro
