// PNG, GIF, WebP and TIFF inputs of velmaro-cli: recognised by their content, read through Qt's readers
// (PNG through libpng), which are loaded only for such a picture. Fixtures are written by ImageMagick.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

class CliOtherFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    // Few colours, so that a GIF's palette keeps them all; grey levels far from the default threshold.
    const TColor grey = MakeColor(60, 60, 60), light = MakeColor(200, 200, 200);
    WriteBmpFile(dir + "/p.bmp", Picture({{kBlack, kWhite, grey, light, kBlack},
                                          {light, kBlack, kWhite, grey, kWhite},
                                          {kWhite, grey, kBlack, kBlack, light}}));
  }
  // ImageMagick writes `target` (its format from the extension or a "FORMAT:" prefix) from p.bmp.
  void Convert(const QString& target, const QStringList& options = {}) {
    QProcess convert;
    convert.setWorkingDirectory(QString::fromStdString(dir));
    convert.start("/usr/bin/convert", QStringList{"p.bmp"} + options + QStringList{target});
    ASSERT_TRUE(convert.waitForFinished(60000)) << "ImageMagick did not finish";
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
  }
  std::string dir = TempDir();
};

TEST_F(CliOtherFormats, EachFormatGivesTheBitmapsResultsWhateverItsName) {
  const CliResult bitmap = RunCli({"matrix", "p.bmp"}, dir);
  ASSERT_EQ(bitmap.status, 0);
  ASSERT_EQ(RunCli({"bw", "p.bmp", "-o", "bw.bmp"}, dir).status, 0);
  const struct {
    QString target;  // written by ImageMagick
    QStringList options;
    QString name;  // what velmaro-cli is given
  } cases[] = {
      {"p.png", {}, "p.png"},
      {"PNG8:p8.png", {}, "p8.png"},  // a palette
      {"p.gif", {}, "p.gif"},
      {"p.webp", {"-define", "webp:lossless=true"}, "p.webp"},
      {"p.tiff", {"-compress", "lzw"}, "p.tiff"},
      {"PNG:png.jpg", {}, "png.jpg"},                 // the content decides, not the name
      {"TIFF:be.bmp", {"-endian", "MSB"}, "be.bmp"},  // a big-endian TIFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    Convert(c.target, c.options);
    const CliResult matrix = RunCli({"matrix", c.name}, dir);
    EXPECT_EQ(matrix.status, 0) << matrix.err.toStdString();
    EXPECT_EQ(matrix.out, bitmap.out);
    EXPECT_EQ(matrix.err, "");
    ASSERT_EQ(RunCli({"bw", c.name, "-o", "other.bmp"}, dir).status, 0);
    EXPECT_EQ(ReadText(dir + "/other.bmp"), ReadText(dir + "/bw.bmp"));
  }
}

TEST_F(CliOtherFormats, TransparentPixelsAreWhiteAndBrokenFilesSayWhatTheyAre) {
  Convert("a.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "0", "+channel"});
  EXPECT_EQ(RunCli({"matrix", "a.png"}, dir).out, "00000\r\n00000\r\n00000\r\n");

  Convert("whole.png");
  Convert("whole.tiff");
  Convert("whole.gif");
  Convert("whole.webp");
  const std::string png = ReadText(dir + "/whole.png");
  WriteText(dir + "/cut.png", png.substr(0, png.size() / 2));
  WriteText(dir + "/crc.png", png.substr(0, 20) + "\xff" + png.substr(21));
  const std::string tiff = ReadText(dir + "/whole.tiff");
  WriteText(dir + "/short.tiff", tiff.substr(0, 12));
  WriteText(dir + "/bad.gif", "GIF89a and nothing more");
  WriteText(dir + "/junk.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "junk");
  const CliResult r = RunCli(
      {"matrix", "cut.png", "crc.png", "short.tiff", "bad.gif", "junk.webp", "whole.gif", "-o", "out"}, dir);
  EXPECT_EQ(r.status, 1);
  // One line each in the program's words, nothing from the libraries.
  EXPECT_EQ(r.err,
            "velmaro-cli: cut.png: PNG image is not valid.\n"
            "velmaro-cli: crc.png: PNG image is not valid.\n"
            "velmaro-cli: short.tiff: TIFF image is not valid.\n"
            "velmaro-cli: bad.gif: GIF image is not valid.\n"
            "velmaro-cli: junk.webp: WebP image is not valid.\n");
  EXPECT_TRUE(Exists(dir + "/out/whole.txt"));
}

TEST_F(CliOtherFormats, QtIsLoadedOnlyForSuchAPicture) {
  Convert("p.png");
  // The dynamic loader names every library it opens.
  auto loaded = [&](const QString& input) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "files");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMARO_BINARY_DIR "/cli/velmaro-cli"),
                  {"matrix", input, "-o", "/dev/null"});
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.readAllStandardError();
  };
  const QByteArray bitmap = loaded("p.bmp");
  EXPECT_FALSE(bitmap.contains("libQt6")) << "a bitmap needs no Qt";
  EXPECT_FALSE(bitmap.contains("libvelmaro-images"));
  const QByteArray png = loaded("p.png");
  EXPECT_TRUE(png.contains("libvelmaro-images.so"));
}

}  // namespace
}  // namespace velmaro::test
