// The error texts are made without Qt (the command line does not load it), yet must read as the
// windows have always shown them.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <cerrno>
#include <string>

#include "core/Errors.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

std::string QtAbsolute(const std::string& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(path))).toStdString();
}

TEST(ErrorTexts, PathsResolveAsQtResolvesThem) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(test::TempDir())));
  for (const std::string path : {"a.jpg", "./a.jpg", "sub/../a.jpg", "a//b/", "../../../../../../x", "", ".",
                                 "/", "//", "/a/../../b/./c/", "/x/..", "ü/ж.bmp", "a/b/.."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(CannotOpenFileText(path, ENOENT),
              "Cannot open file \"" + QtAbsolute(path) + "\". No such file or directory");
  }
  QDir::setCurrent(before);
  // Bytes that are no UTF-8 stay as they are, where Qt put replacement characters.
  EXPECT_EQ(CannotCreateFileText("/tmp/\xff.bmp", EACCES),
            "Cannot create file \"/tmp/\xff.bmp\". Permission denied");
}

TEST(ErrorTexts, FinalStopAndWindows1251MatchQtsReading) {
  for (const std::string text : {"", ".", "-", "/", "a", "ok.", "Прервано!", "x\xff", "end,", "\xd0"}) {
    const QString q = QString::fromUtf8(text);
    const bool stop = !q.isEmpty() && q.back().unicode() > u'.';
    EXPECT_EQ(WithFinalStop(text), stop ? text + "." : text) << text;
  }
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string utf8 = Cp1251ToUtf8(all);
  const QString decoded = QString::fromStdString(utf8);
  ASSERT_EQ(decoded.size(), 256);
  EXPECT_EQ(decoded.toStdString(), utf8);  // well-formed UTF-8
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(decoded.at(c), QChar(c));
  EXPECT_EQ(decoded.at(0xC0), QChar(0x0410));  // А
  EXPECT_EQ(decoded.at(0xFF), QChar(0x044F));  // я
  EXPECT_EQ(decoded.at(0x98), QChar(0xFFFD));  // unassigned
  EXPECT_EQ(decoded.at(0xB9), QChar(0x2116));  // №
}

}  // namespace
}  // namespace velmaro
