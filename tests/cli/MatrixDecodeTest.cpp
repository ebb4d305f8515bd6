// velmaro-cli matrix and decode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

constexpr TColor kGrey127 = MakeColor(127, 127, 127);
constexpr TColor kGrey128 = MakeColor(128, 128, 128);

class CliMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBmpFile(dir + "/pic.bmp", Picture({{kBlack, kWhite, kBlack}, {kWhite, kWhite, kWhite}}));
  }
  std::string dir = TempDir();
};

TEST_F(CliMatrix, WritesRowsWithCrLfToStandardOutputOrAFile) {
  const CliResult toStdout = RunCli({"matrix", "pic.bmp"}, dir);
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(toStdout.out, "101\r\n000\r\n");
  EXPECT_EQ(toStdout.err, "");  // no progress bar on a pipe

  EXPECT_EQ(RunCli({"matrix", "pic.bmp", "-o", "-"}, dir).out, "101\r\n000\r\n");

  const CliResult toFile = RunCli({"matrix", "pic.bmp", "-o", "m.txt"}, dir);
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadText(dir + "/m.txt"), "101\r\n000\r\n");
}

TEST_F(CliMatrix, ThresholdDecidesAtTheGreyLevel) {
  WriteBmpFile(dir + "/grey.bmp",
               Picture({{kGrey127, kGrey128, MakeColor(255, 0, 0), MakeColor(0, 255, 0)}}));
  struct Case {
    QStringList threshold;
    QByteArray matrix;
  };
  for (const Case& c :
       {Case{{}, "1010\r\n"}, Case{{"-t", "128"}, "1110\r\n"}, Case{{"--threshold=126"}, "0010\r\n"},
        Case{{"-t255"}, "1111\r\n"}, Case{{"-t", "1"}, "0000\r\n"}}) {
    const CliResult r = RunCli(QStringList{"matrix", "grey.bmp"} + c.threshold, dir);
    EXPECT_EQ(r.status, 0) << c.threshold.join(' ').toStdString();
    EXPECT_EQ(r.out, c.matrix) << c.threshold.join(' ').toStdString();
  }
}

TEST_F(CliMatrix, RecognisesPicturesByContentNotByName) {
  // The window would send a bitmap named .BMP to the JPEG decoder; the command line looks at the bytes.
  WriteBmpFile(dir + "/upper.BMP", Picture({{kBlack, kWhite}}));
  WriteJpegFile(dir + "/photo.bmp", Solid(8, 8, kBlack));
  WriteJpegFile(dir + "/noext", Solid(8, 1, kWhite));
  EXPECT_EQ(RunCli({"matrix", "upper.BMP"}, dir).out, "10\r\n");
  EXPECT_EQ(RunCli({"matrix", "photo.bmp"}, dir).out, QByteArray("11111111\r\n").repeated(8));
  EXPECT_EQ(RunCli({"matrix", "noext"}, dir).out, "00000000\r\n");
}

// A JPEG large enough to be decoded in bands on several threads, whose lines are written at their places
// in a file and in order elsewhere: every kind of target gets one thread's text, whole or cut short.
TEST_F(CliMatrix, ThreadsGiveOneThreadsTextToEveryTarget) {
  Bitmap photo(1200, 1000);
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x)
      photo.SetPixel(x, y, MakeColor((x * 7 + y * 3) % 256, (x * y / 64) % 256, (x / 3 + y * 5) % 256));
  WriteJpegFile(dir + "/big.jpg", photo);
  std::vector<std::uint8_t> cut = ReadBytes(dir + "/big.jpg");
  cut.resize(cut.size() * 7 / 10);
  WriteBytes(dir + "/cut.jpg", cut);
  for (const char* input : {"big.jpg", "cut.jpg"}) {
    SCOPED_TRACE(input);
    const CliResult one = RunCli({"matrix", input, "-j", "1"}, dir);
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    ASSERT_EQ(one.out.size(), 1000 * 1202);
    WriteText(dir + "/old.txt", "old");
    WriteText(dir + "/linked.txt", "linked");
    ::unlink((dir + "/twin.txt").c_str());
    ASSERT_EQ(::link((dir + "/linked.txt").c_str(), (dir + "/twin.txt").c_str()), 0);  // written in place
    for (const char* target : {"new.txt", "old.txt", "linked.txt"}) {
      ::unlink((dir + "/new.txt").c_str());
      const CliResult r = RunCli({"matrix", input, "-j", "5", "-o", target}, dir);
      EXPECT_EQ(r.status, 0) << target << r.err.toStdString();
      EXPECT_EQ(ReadText(dir + "/" + target), one.out.toStdString()) << target;
    }
    EXPECT_EQ(ReadText(dir + "/twin.txt"), one.out.toStdString());
    EXPECT_EQ(RunCli({"matrix", input, "-j", "5"}, dir).out, one.out);
  }
}

// A text too large to hold whole, into a pipe: the rows the later bands make far ahead are kept as bits
// until their turn, and come out as one thread's lines.
TEST_F(CliMatrix, ALargeTextIntoAPipeIsOneThreadsText) {
  // Tall, and quick to travel through, so the helpers' rows run far ahead of the first band's.
  Bitmap photo(2600, 3400);
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x)
      photo.SetPixel(x, y, (x / 40 + y / 40) % 3 == 0 ? kBlack : MakeColor(x % 256, y % 256, 128));
  WriteJpegFile(dir + "/big.jpg", photo);
  ASSERT_EQ(RunCli({"matrix", "big.jpg", "-j", "1", "-o", "one.txt"}, dir).status, 0);
  const CliResult piped = RunCli({"matrix", "big.jpg", "-j", "6"}, dir);
  EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
  EXPECT_TRUE(piped.out.toStdString() == ReadText(dir + "/one.txt"));
}

// 0xFF 0xFF ... 0x00 in the coded data (a data 0xFF with fill bytes, which no encoder writes) is read one
// way or the other depending on where the decoder's buffer ends. Put in all over a file of many buffers,
// it gives one picture and one matrix from a file and from standard input, at every thread count and to
// every target.
TEST_F(CliMatrix, FillBytesBeforeAStuffedByteGiveOneAnswerOnEveryRoute) {
  Bitmap photo(600, 400);
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x)
      photo.SetPixel(x, y, MakeColor((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 29) % 256));
  WriteJpegFile(dir + "/clean.jpg", photo);
  std::vector<std::uint8_t> bytes = ReadBytes(dir + "/clean.jpg");
  std::size_t scan = 0;
  for (std::size_t i = 2; i + 3 < bytes.size() && scan == 0; ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
      scan = i + 2 + ((std::size_t{bytes[i + 2]} << 8) | bytes[i + 3]);
  ASSERT_NE(scan, 0u);
  for (std::size_t i = scan + 1000; i + 2 < bytes.size(); i += 1777)
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {0xFF, 0xFF, 0x00});
  ASSERT_GT(bytes.size(), std::size_t{128} << 10);
  WriteBytes(dir + "/f.jpg", bytes);
  const QByteArray input(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));

  ASSERT_EQ(RunCli({"convert", "f.jpg", "-o", "f.bmp"}, dir).status, 0);
  ASSERT_EQ(RunCli({"convert", "-", "-o", "stdin.bmp"}, dir, input).status, 0);
  EXPECT_EQ(ReadText(dir + "/stdin.bmp"), ReadText(dir + "/f.bmp"));
  const CliResult expected = RunCli({"matrix", "f.bmp"}, dir);
  ASSERT_EQ(expected.status, 0);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const CliResult toFile = RunCli({"matrix", "-j", threads, "f.jpg", "-o", "m.txt"}, dir);
    EXPECT_EQ(toFile.status, 0) << toFile.err.toStdString();
    EXPECT_EQ(ReadText(dir + "/m.txt"), expected.out.toStdString());
    EXPECT_EQ(RunCli({"matrix", "-j", threads, "f.jpg"}, dir).out, expected.out);
    EXPECT_EQ(RunCli({"matrix", "-j", threads, "-"}, dir, input).out, expected.out);
  }
}

TEST_F(CliMatrix, SeveralInputsGoIntoAFolderUnderTheirBaseNames) {
  WriteBmpFile(dir + "/scan.v2.bmp", Picture({{kWhite}}));
  const CliResult r = RunCli({"matrix", "pic.bmp", "scan.v2.bmp", "-o", "out/nested"}, dir);
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(ReadText(dir + "/out/nested/pic.txt"), "101\r\n000\r\n");
  EXPECT_EQ(ReadText(dir + "/out/nested/scan.v2.txt"), "0\r\n");

  // One input into an existing folder is named the same way.
  EXPECT_EQ(RunCli({"matrix", "pic.bmp", "-o", "out"}, dir).status, 0);
  EXPECT_EQ(ReadText(dir + "/out/pic.txt"), "101\r\n000\r\n");
}

class CliDecode : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(CliDecode, PaintsZeroWhiteAndOtherDigitsBlack) {
  // The same picture with and without the final break, with LF alone, and with digits past 1.
  for (const std::string text :
       {"01\r\n10\r\n11\r\n", "01\r\n10\r\n11", "01\n10\n11\n", "05\r\n90\r\n23\r\n"}) {
    WriteText(dir + "/m.txt", text);
    const CliResult r = RunCli({"decode", "m.txt", "-o", "p.bmp"}, dir);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const Bitmap p = ReadBmpFile(dir + "/p.bmp");
    ASSERT_EQ(p.Width(), 2);
    ASSERT_EQ(p.Height(), 3);
    EXPECT_EQ(p.Format(), PixelFormat::pf24bit);
    const TColor expected[3][2] = {{kWhite, kBlack}, {kBlack, kWhite}, {kBlack, kBlack}};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(p.Pixel(x, y), expected[y][x]) << text << " at " << x << "," << y;
  }
}

TEST_F(CliDecode, RoundTripsTheMatrixOfAPicture) {
  WriteBmpFile(dir + "/pic.bmp", Picture({{kBlack, kWhite, kGrey127}, {kGrey128, kBlack, kWhite}}));
  ASSERT_EQ(RunCli({"matrix", "pic.bmp", "-o", "m.txt"}, dir).status, 0);
  ASSERT_EQ(RunCli({"decode", "m.txt", "-o", "back.bmp"}, dir).status, 0);
  ASSERT_EQ(RunCli({"matrix", "back.bmp", "-o", "again.txt"}, dir).status, 0);
  EXPECT_EQ(ReadText(dir + "/again.txt"), "101\r\n010\r\n");
  EXPECT_EQ(ReadText(dir + "/again.txt"), ReadText(dir + "/m.txt"));
}

TEST_F(CliDecode, EdgeSizesOfTheText) {
  // A first line past 4096 characters is cut there.
  WriteText(dir + "/wide.txt", std::string(5000, '1') + "\r\n" + std::string(4096, '0') + "\r\n");
  ASSERT_EQ(RunCli({"decode", "wide.txt", "-o", "wide.bmp"}, dir).status, 0);
  const Bitmap wide = ReadBmpFile(dir + "/wide.bmp");
  EXPECT_EQ(wide.Width(), 4096);
  EXPECT_EQ(wide.Height(), 2);
  EXPECT_EQ(wide.Pixel(4095, 0), kBlack);
  EXPECT_EQ(wide.Pixel(4095, 1), kWhite);
}

TEST_F(CliDecode, AnEmptyFirstLineIsRefusedAsThePictureWithoutPixelsItGives) {
  // The window refuses to save a picture without pixels; the old file stays, as does a missing one.
  const std::string keep = "BM keep";
  WriteText(dir + "/keep.bmp", keep);
  for (const std::string text : {"\r\n0110\r\n", "\r\n01\r\n11", "\n\n\n", "\r"}) {
    SCOPED_TRACE(text);
    WriteText(dir + "/lead.txt", text);
    for (const char* output : {"keep.bmp", "new.bmp"}) {
      const CliResult r = RunCli({"decode", "lead.txt", "-o", output}, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, QByteArray("velmaro-cli: lead.txt: The picture has no pixels.\n"));
    }
    EXPECT_EQ(ReadText(dir + "/keep.bmp"), keep);
    EXPECT_FALSE(Exists(dir + "/new.bmp"));
  }
}

TEST_F(CliDecode, ACellThatIsNoDigitFailsWithTheWindowsText) {
  struct Case {
    std::string text;
    QByteArray error;
  };
  const Case cases[] = {
      // The window's text, then where the cell is.
      {"01\r\n0a\r\n",
       "velmaro-cli: m.txt: 'a' is not a valid integer value. It is cell 2 of matrix line 2.\n"},
      {"01\r\n- \r\n",
       "velmaro-cli: m.txt: '-' is not a valid integer value. It is cell 1 of matrix line 2.\n"},
      // A short line fails at its line break; the error stays on one line.
      {"01\r\n0\r\n",
       "velmaro-cli: m.txt: '\\r' is not a valid integer value. Matrix line 2 ends after 1 cell, short of "
       "the "
       "first line.\n"},
      // Past the end of the text the cell is empty.
      {"01\r\n0",
       "velmaro-cli: m.txt: '' is not a valid integer value. The text ends in matrix line 2 after 1 cell, "
       "short "
       "of the first line.\n"},
      {"01\r\n\r\n\r\n11\r\n10",
       "velmaro-cli: m.txt: '\\r' is not a valid integer value. Matrix line 2 ends after 0 cells, short of "
       "the "
       "first line.\n"},
      {"", "velmaro-cli: m.txt: The matrix is empty.\n"},
  };
  for (const Case& c : cases) {
    WriteText(dir + "/m.txt", c.text);
    WriteText(dir + "/p.bmp", "old");
    const CliResult r = RunCli({"decode", "m.txt", "-o", "p.bmp"}, dir);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.err, c.error) << c.text;
    EXPECT_EQ(ReadText(dir + "/p.bmp"), "old") << c.text;  // nothing written for a failed input
  }
}

// A first cell that decoding refuses ends the reading: an endless FIFO of words is refused at once, not
// after the capacity's worth of text.
TEST_F(CliDecode, AFirstByteThatIsNoCellEndsTheReading) {
  const std::string fifo = dir + "/words";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
  // Every reader that opens the FIFO meets a writer, however often it is opened, until the run is over.
  std::atomic<bool> done{false}, finished{false};
  std::thread writer([&] {
    const std::string words(1 << 16, 'y');
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) break;
      while (::write(fd, words.data(), words.size()) > 0) {
      }
      ::close(fd);
    }
    finished = true;
  });
  const CliResult r = RunCli({"decode", "words", "-o", "p.bmp"}, dir);
  done = true;
  while (!finished) ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets a waiting writer go
  writer.join();
  std::signal(SIGPIPE, oldPipeHandler);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmaro-cli: words: 'y' is not a valid integer value. It is cell 1 of matrix line 1.\n");
}

TEST_F(CliDecode, OutputFormatFromOptionElseExtension) {
  WriteText(dir + "/m.txt", "10\r\n");
  struct Case {
    QStringList args;
    const char* file;
    QByteArray magic;
  };
  const Case cases[] = {{{"-o", "a.bmp"}, "a.bmp", "BM"},
                        {{"-o", "b.JPEG"}, "b.JPEG", "\xFF\xD8"},
                        {{"-o", "c.Jpg"}, "c.Jpg", "\xFF\xD8"},
                        {{"-o", "d.png"}, "d.png", "\x89PNG"},
                        {{"-o", "d.pbm"}, "d.pbm", "P4\n2 1\n\x80"},
                        {{"-o", "d.tiff"}, "d.tiff", "II*"},
                        {{"-o", "e.jpg", "--format", "bmp"}, "e.jpg", "BM"},
                        {{"-o", "f.bmp", "--format=JPEG"}, "f.bmp", "\xFF\xD8"}};
  for (const Case& c : cases) {
    const CliResult r = RunCli(QStringList{"decode", "m.txt"} + c.args, dir);
    ASSERT_EQ(r.status, 0) << c.file << r.err.toStdString();
    EXPECT_TRUE(QByteArray::fromStdString(ReadText(dir + "/" + c.file)).startsWith(c.magic)) << c.file;
  }
}

}  // namespace
}  // namespace velmaro::test
