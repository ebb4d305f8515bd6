// The command line's words after a window text that says too little on its own.
#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Each case runs one command on a file prepared here and compares the whole of standard error. The
// files are written first into one folder, and the commands name them relative to it, which is why
// the expected lines begin with bare file names.
TEST(CliExplanations, FollowTheWindowsText) {
  const std::string dir = TempDir();
  WriteText(dir + "/notes.txt", "0110\r\n1001\r\n");
  WriteText(dir + "/words.jpg", "hello");
  // Hex turns the digits into raw bytes, and toStdString keeps the zero bytes among them. The c3
  // in the data is the type that the expected message reports as 0xc3.
  WriteText(dir + "/sof3.jpg", Hex("ffd8ffc3000b080001000101011100").toStdString());
  WriteText(dir + "/marker.jpg", Hex("ffd8ffbc").toStdString());
  std::filesystem::copy_file(VELMARO_SOURCE_DIR "/tests/cli/data/cmyk.jpg", dir + "/cmyk.jpg");
  WriteBmpFile(dir + "/photo.bmp", Picture({{kBlack, kWhite}}));
  WriteJpegFile(dir + "/photo.jpg", Solid(2, 2, kBlack));
  WriteText(dir + "/nul.non", std::string("width 2\nheight 2\nrows\n1\n1\0 3\ncolumns\n1\n1\n", 38));
  WriteText(dir + "/ff.non", "width 2\nheight 2\nrows\n1\n1\xff\xc2\x9b\ncolumns\n1\n1\n");
  // The literal is split after the byte-order mark because a hex escape takes in every hex digit
  // that follows: joined up, \xBF would swallow 0110.
  WriteText(dir + "/marked.txt",
            "\xEF\xBB\xBF"
            "0110\r\n1001\r\n");
  // Split for a similar reason: \0 directly before the digit 1 would be read as one octal escape.
  // The length 10 counts the two mark bytes and four characters of two bytes each.
  WriteText(dir + "/wide.txt", std::string("\xFF\xFE"
                                           "0\0"
                                           "1\0\r\0\n\0",
                                           10));
  WriteText(dir + "/esc.xml",
            "<puzzle>\n<title>&#x1B;]0;x&#x7;</title><solution><image>|X|</image></solution></puzzle>");
  // The expected line leaves out the program name and the final newline, which the loop adds. The
  // /dev/full case relies on the Linux device that refuses every write for lack of space.
  const struct {
    QStringList args;
    QByteArray line;
  } cases[] = {
      {{"matrix", "notes.txt"},
       "notes.txt: JPEG error #53. Not a picture but a matrix text: velmaro-cli decode makes a picture of "
       "it."},
      {{"matrix", "words.jpg"},
       "words.jpg: JPEG error #53. Not a JPEG file: it has no start-of-image marker."},
      {{"matrix", "cmyk.jpg"}, "cmyk.jpg: JPEG error #27. CMYK JPEG files are not supported."},
      // Any other number: libjpeg's own sentence, with the details it filled in.
      {{"matrix", "sof3.jpg"}, "sof3.jpg: JPEG error #60. Unsupported JPEG process: SOF type 0xc3."},
      {{"bw", "marker.jpg", "-o", "x.bmp"}, "marker.jpg: JPEG error #68. Unsupported marker type 0xbc."},
      {{"check", "photo.bmp"},
       "photo.bmp: 'B' is not a valid integer value. It is a bitmap picture, not a matrix text: velmaro-cli "
       "matrix makes a matrix of it."},
      {{"decode", "photo.jpg", "-o", "x.bmp"},
       "photo.jpg: '\xd1\x8f' is not a valid integer value. It is a JPEG picture, not a matrix text: "
       "velmaro-cli matrix makes a matrix of it."},
      {{"matrix", "photo.bmp", "-o", "/dev/full"},
       "photo.bmp: Stream write error. Writing \"/dev/full\" failed: No space left on device."},
      // Bytes a terminal must not see raw: a zero byte (which once cut the line short), bytes that are no
      // UTF-8, and a C1 control.
      {{"check", "nul.non"}, "nul.non: Puzzle file, line 5: \"\\x00 3\" is not a run length."},
      {{"clues", "ff.non"}, "ff.non: Puzzle file, line 5: \"\\xff\\xc2\\x9b\" is not a run length."},
      {{"check", "marked.txt"},
       "marked.txt: '\xd0\xbf' is not a valid integer value. The file starts with a UTF-8 byte-order mark, "
       "which a matrix text does not hold: save it without one."},
      {{"decode", "marked.txt", "-o", "x.bmp"},
       "marked.txt: '\xd0\xbf' is not a valid integer value. The file starts with a UTF-8 byte-order mark, "
       "which a matrix text does not hold: save it without one."},
      {{"check", "wide.txt"},
       "wide.txt: Puzzle file: the file is UTF-16LE text of none of the puzzle formats, and a matrix text is "
       "8-bit text."},
      {{"clues", "esc.xml", "--format", "non"},
       "esc.xml: Puzzle file, line 2: \"&#x1B;\" is a character XML does not allow."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliResult r = RunCli(c.args, dir);
    EXPECT_NE(r.status, 0);
    // Equality, not a search: a second line or a raw control byte on standard error would fail the
    // case.
    EXPECT_EQ(r.err, "velmaro-cli: " + c.line + "\n");
  }
  // The same escape sequence given as an argument is a usage error with status 2, and the message
  // names the character by its code point. Only the start is compared, so more text may follow
  // that first line.
  const CliResult title = RunCli({"clues", "esc.xml", "--title", "\x1B]0;x\x07"}, dir);
  EXPECT_EQ(title.status, 2);
  EXPECT_TRUE(title.err.startsWith("velmaro-cli: --title holds the control character U+001B\n"))
      << title.err.toStdString();
}

}  // namespace
}  // namespace velmaro::test
