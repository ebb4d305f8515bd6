/*
 * Checks a matrix text held in memory, the conversion of raw file bytes into such a text, and its
 * way to disk and back. Most texts are set straight from strings, so the line and character tests
 * see their bytes unconverted, while bytes read from a file first get CR LF breaks and end at the
 * first zero byte. The file tests compare contents and, after a failed write, the folder as well.
 * The size limit used for that failure holds for the whole process, so it is kept to a small
 * scope.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/Errors.h"
#include "files/MatrixText.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

// Sets the text without converting it: a lone LF or CR given here stays in the line, unlike one
// read from a file.
MatrixText Of(std::string text) {
  MatrixText m;
  m.SetText(std::move(text));
  return m;
}

// `reads` may be larger than the line count; the reads past the end then show up as empty strings
// in the result.
std::vector<std::string> Lines(const MatrixText& m, int reads) {
  std::vector<std::string> lines;
  for (int i = 0; i < reads; ++i) lines.push_back(m.Line(i));
  return lines;
}

TEST(MatrixText, LineOperations) {
  struct Case {
    std::string text;
    int count;
    std::vector<std::string> lines;  // reads of lines 0..count, the last one past the end
    // The whole text left once the first line and its break are gone.
    std::string afterDelete;
  };
  const Case cases[] = {
      {"", 0, {""}, ""},
      {"01", 1, {"01", ""}, ""},
      {"01\r\n", 1, {"01", ""}, ""},
      {"01\r\n10", 2, {"01", "10", ""}, "10"},
      {"01\r\n10\r\n", 2, {"01", "10", ""}, "10\r\n"},
      {"01\r\n\r\n", 2, {"01", "", ""}, "\r\n"},  // only one trailing empty line goes uncounted
      {"\r\n", 1, {"", ""}, ""},
      {"\r\n\r\n", 2, {"", "", ""}, "\r\n"},
      {"\r\n01", 2, {"", "01", ""}, "01"},
      {"a\nb\rc", 1, {"a\nb\rc", ""}, ""},  // a lone LF or CR is a character, not a break
      {"0\r\r\n1", 2, {"0\r", "1", ""}, "1"},
  };
  for (const Case& c : cases) {
    MatrixText m = Of(c.text);
    EXPECT_EQ(m.LineCount(), c.count) << testing::PrintToString(c.text);
    EXPECT_EQ(Lines(m, c.count + 1), c.lines) << testing::PrintToString(c.text);
    // A line number outside the text, on either side, reads as an empty line and is no error.
    EXPECT_EQ(m.Line(c.count + 5), "");
    EXPECT_EQ(m.Line(-1), "");
    m.DeleteFirstLine();
    EXPECT_EQ(m.Text(), c.afterDelete) << testing::PrintToString(c.text);
  }
}

TEST(MatrixText, LinesReadAtMost4096Characters) {
  const std::string longLine(5000, '1');
  const MatrixText m = Of(longLine + "\r\n" + "0");
  EXPECT_EQ(m.Line(0), std::string(4096, '1'));
  EXPECT_EQ(m.Line(1), "0");
  EXPECT_EQ(m.Text().size(), 5003u);  // the text itself keeps every character
}

TEST(MatrixText, CharactersCountLineBreaks) {
  MatrixText m = Of("01\r\n23");
  // Positions 2 and 3 are the break itself, so "2" is at position 4; the two positions past the
  // end read as empty.
  const std::string expected[] = {"0", "1", "\r", "\n", "2", "3", "", ""};
  for (std::size_t p = 0; p < std::size(expected); ++p) EXPECT_EQ(m.CharAt(p), expected[p]) << p;
  EXPECT_EQ(m.CharAt(SIZE_MAX), "");
  m.DeleteFirstLine();
  EXPECT_EQ(m.CharAt(0), "2");  // positions follow the deletion
  EXPECT_EQ(m.CharAt(2), "");
}

TEST(MatrixText, AppendClearAndCompare) {
  MatrixText m;
  EXPECT_TRUE(m.Empty());
  m.AppendLine("101");
  m.AppendLine("000");
  EXPECT_EQ(m.Text(), "101\r\n000\r\n");
  EXPECT_EQ(m, Of("101\r\n000\r\n"));
  m.DeleteFirstLine();
  EXPECT_EQ(m, Of("000\r\n"));
  m.AppendLine("111");  // after deletions, appending keeps only what is left
  EXPECT_EQ(m.Text(), "000\r\n111\r\n");
  m.DeleteFirstLine();
  m.DeleteFirstLine();
  EXPECT_TRUE(m.Empty());
  // Equality looks at the remaining text only: one emptied by deletions equals one that was never
  // filled.
  EXPECT_EQ(m, MatrixText());
  m.AppendLine("");
  EXPECT_EQ(m.Text(), "\r\n");
  m.Clear();
  EXPECT_TRUE(m.Empty());
}

TEST(MatrixText, CapacityIsRefusedWithoutChange) {
  MatrixText m = Of("01\r\n");
  {
    std::string tooLong(MatrixText::kCapacity + 1, '0');
    try {
      m.SetText(std::move(tooLong));
      // Reached only if SetText accepts the text; FAIL also leaves the test at once.
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), texts::kTextExceedsMemo);
    }
    EXPECT_EQ(m.Text(), "01\r\n");
  }
  std::string full;
  full.reserve(MatrixText::kCapacity);
  // Three characters below the capacity: "01" with its CR LF needs four and is refused, "0" with
  // its CR LF needs three and just fits.
  full.assign(MatrixText::kCapacity - 3, '1');
  m.SetText(std::move(full));
  EXPECT_THROW(m.AppendLine("01"), Error);
  EXPECT_EQ(m.Text().size(), MatrixText::kCapacity - 3);
  m.AppendLine("0");  // exactly at the capacity
  EXPECT_EQ(m.Text().size(), MatrixText::kCapacity);
}

TEST(NormalizeMatrixBytes, LineBreaksAndZeroBytes) {
  struct Case {
    std::string file, text;
  };
  // The literals with a zero byte are split because \0 followed by digits would be read as one
  // octal escape, and their lengths (7 and 3) are given because a plain C string would end at the
  // zero.
  const Case cases[] = {
      {"", ""},
      {"01\r\n10\r\n", "01\r\n10\r\n"},
      {"01\n10\n", "01\r\n10\r\n"},
      {"01\r10\r", "01\r\n10\r\n"},
      {"01\n\r10", "01\r\n\r\n10"},  // LF then CR: two breaks, an empty line between
      {"01\r\r\n10", "01\r\n\r\n10"},
      {"01\r\n\n10", "01\r\n\r\n10"},
      {std::string("01\0"
                   "10\r\n",
                   7),
       "01"},
      {std::string("\0"
                   "01",
                   3),
       ""},
      {"\xC0\xFF word -1", "\xC0\xFF word -1"},
      {"\r", "\r\n"},
  };
  for (const Case& c : cases) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.file.data()),
                                              c.file.size());
    EXPECT_EQ(NormalizeMatrixBytes(bytes), c.text) << testing::PrintToString(c.file);
  }
}

// Random mixes of breaks, zero bytes and plain bytes against the rule applied one byte at a time.
TEST(NormalizeMatrixBytes, SameAsTheByteRule) {
  // The fixed seed gives the same files on every run, so a failure can be repeated.
  std::mt19937 random(2);
  const std::uint8_t alphabet[] = {'0', '1', '\r', '\n', '\0', 0xFF};
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::uint8_t> file(random() % 24);
    // Even rounds draw from the first four bytes only, so no zero byte cuts the file short; odd
    // rounds use all six.
    for (auto& b : file) b = alphabet[random() % (k % 2 ? 6 : 4)];
    std::string expected;
    for (std::size_t i = 0; i < file.size() && file[i] != 0; ++i) {
      if (file[i] == '\r' || file[i] == '\n') {
        // Steps onto the LF of a CR LF pair so that the pair gives one break; LF followed by CR is
        // not a pair and gives two.
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
        expected += "\r\n";
      } else {
        expected += static_cast<char>(file[i]);
      }
    }
    ASSERT_EQ(NormalizeMatrixBytes(file), expected) << testing::PrintToString(file);
  }
}

TEST(MatrixFile, WritesTheTextByteForByteAndReadsItBack) {
  const std::string dir = test::TempDir();
  const std::string path = dir + "/m.txt";
  // These texts have only CR LF breaks and no zero byte, so reading them back changes nothing; the
  // lone LF and CR written at the end of the test do get converted.
  for (const std::string text : {"101\r\n000\r\n", "", "01\r\n10", "\xC0\xE9 \r\n\r\n"}) {
    WriteMatrixFile(path, Of(text));
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    EXPECT_EQ(ReadMatrixFile(path), Of(text));
  }
  test::WriteBytes(path, {'0', '\n', '1', '\r'});
  EXPECT_EQ(ReadMatrixFile(path).Text(), "0\r\n1\r\n");
}

TEST(MatrixFile, OpenErrors) {
  const std::string dir = test::TempDir();
  try {
    ReadMatrixFile(dir + "/missing.txt");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), CannotOpenFileText(dir + "/missing.txt", ENOENT));
  }
}

// A zero byte ends the text, so the capacity counts the text before it, not the file: a sparse file far
// beyond the capacity opens, and is read no further than its first zero byte.
TEST(MatrixFile, CapacityCountsTheTextBeforeAZeroByte) {
  const std::string big = test::TempDir() + "/big.txt";
  for (const std::string head : {"", "0110"}) {
    test::WriteBytes(big, std::vector<std::uint8_t>(head.begin(), head.end()));
    // Growing the file fills it with zero bytes, so the first one lies right after `head`, at
    // position 0 or 4.
    std::filesystem::resize_file(big, std::uintmax_t{1200} << 20);
    EXPECT_EQ(ReadMatrixFile(big).Text(), head);
  }
}

// A file size limit makes writes stop short, even for root; restored however the test ends.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is set, because its default action would end the process
  // instead of letting the write fail. Only the soft limit is lowered, so it can be raised again
  // without privileges.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undone in the opposite order: the limit goes first, while the signal is still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit old_ {};
  void (*handler_)(int) = nullptr;
};

TEST(MatrixFile, FailedWriteKeepsTheOldFile) {
  const std::string dir = test::TempDir();
  const std::string path = dir + "/m.txt";
  // Both a text that fits the file's write buffer and one far beyond it.
  for (std::size_t size : {5000, 100000}) {
    WriteMatrixFile(path, Of("01\r\n"));
    std::string error;
    {
      // The limit covers just the failing write; the checks below run after it is lifted.
      FileSizeLimit limit(1000);
      try {
        WriteMatrixFile(path, Of(std::string(size, '1')));
      } catch (const Error& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(error, texts::kStreamWriteError) << size;
    EXPECT_EQ(ReadMatrixFile(path).Text(), "01\r\n") << size;
    // Counts the folder's entries: m.txt must be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
  }
  try {
    WriteMatrixFile(dir + "/no/such/folder/m.txt", Of("0"));
    FAIL() << "no error";
  } catch (const Error& e) {
    // rfind from position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace velmaro
