// PNG, GIF, WebP and TIFF inputs of velmaro-cli: recognised by their content, read through Qt's readers
// (PNG through libpng), which are loaded only for such a picture. Fixtures are written by ImageMagick.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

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

// What a peer reads from `file` (ImageMagick, or a netpbm pipeline in `shell`): its raw bytes.
QByteArray PeerOutput(const std::string& dir, const QString& shell) {
  QProcess peer;
  peer.setWorkingDirectory(QString::fromStdString(dir));
  peer.start("/bin/sh", {"-c", shell});
  EXPECT_TRUE(peer.waitForFinished(60000)) << shell.toStdString();
  EXPECT_EQ(peer.exitCode(), 0) << shell.toStdString() << ": " << peer.readAllStandardError().toStdString();
  return peer.readAllStandardOutput();
}

// PNG, TIFF and PBM outputs, chosen by the name or --format, read back by ImageMagick and netpbm.
TEST_F(CliOtherFormats, WrittenFormatsReadBackByImageMagickAndNetpbm) {
  const QByteArray pixels = PeerOutput(dir, "/usr/bin/convert p.bmp -depth 8 rgb:-");
  ASSERT_EQ(pixels.size(), 5 * 3 * 3);
  const struct {
    QStringList args;
    QString file;
    QByteArray magic;
  } cases[] = {
      {{"convert", "p.bmp", "-o", "p.png"}, "p.png", "\x89PNG"},
      {{"convert", "p.bmp", "-o", "p.TIFF"}, "p.TIFF", "II*"},
      {{"convert", "p.bmp", "-o", "p.tif"}, "p.tif", "II*"},
      {{"convert", "p.bmp", "-o", "png.out", "--format", "png"}, "png.out", "\x89PNG"},
      {{"convert", "p.bmp", "-o", "tif.jpg", "--format", "tiff"}, "tif.jpg", "II*"},  // --format wins
      {{"convert", "p.bmp", "-o", "-", "--format", "png"}, "", "\x89PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliResult r = RunCli(c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    if (c.file.isEmpty()) WriteText(dir + "/stdout.png", r.out.toStdString());
    const QString file = c.file.isEmpty() ? "stdout.png" : c.file;
    EXPECT_TRUE(QByteArray::fromStdString(ReadText(dir + "/" + file.toStdString())).startsWith(c.magic));
    const QString kind = c.magic.startsWith("II") ? "tiff" : "png";
    EXPECT_EQ(PeerOutput(dir, "/usr/bin/convert " + kind + ":" + file + " -depth 8 rgb:-"), pixels);
    const QString netpbm = kind == "png" ? "pngtopnm " : "tifftopnm ";
    EXPECT_EQ(PeerOutput(dir, netpbm + file + " 2>/dev/null | tail -c 45"), pixels);
  }
  // A folder's results take the format's extension.
  ASSERT_EQ(RunCli({"bw", "p.bmp", "-o", "bw.bmp"}, dir).status, 0);
  ASSERT_EQ(RunCli({"convert", "p.bmp", "bw.bmp", "-o", "out", "--format", "tiff"}, dir).status, 0);
  EXPECT_TRUE(Exists(dir + "/out/p.tif") && Exists(dir + "/out/bw.tif"));

  // PBM byte for byte as netpbm writes the same black and white picture; other pictures go to black and
  // white at the threshold first.
  const QByteArray netpbm = PeerOutput(dir, "bmptopnm bw.bmp 2>/dev/null | ppmtopgm | pgmtopbm -threshold");
  ASSERT_TRUE(netpbm.startsWith("P4\n5 3\n"));
  for (const QStringList& args :
       {QStringList{"bw", "p.bmp", "-o", "bw.pbm"}, QStringList{"convert", "p.bmp", "-o", "bw.pbm"},
        QStringList{"bw", "p.bmp", "-o", "bw.pbm", "--format", "pbm"}}) {
    const CliResult r = RunCli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(QByteArray::fromStdString(ReadText(dir + "/bw.pbm")), netpbm) << args.join(' ').toStdString();
  }
  EXPECT_EQ(PeerOutput(dir, "/usr/bin/convert bw.pbm -depth 8 gray:- | od -An -tu1 | tr -s ' \\n' ' '"),
            PeerOutput(dir, "/usr/bin/convert bw.bmp -depth 8 gray:- | od -An -tu1 | tr -s ' \\n' ' '"));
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

// A header may not promise more pixels than the file's bytes can hold at the format's best compression:
// refused before the reader allocates for them. Real blank pictures, the best case, still pass.
TEST_F(CliOtherFormats, HeadersPromisingMorePixelsThanTheFileHoldsAreRefusedAtOnce) {
  Convert("blank.gif", {"-fill", "white", "-colorize", "100", "-scale", "3000x3000!"});
  Convert("blank.png", {"-fill", "white", "-colorize", "100", "-scale", "3000x3000!", "-monochrome"});
  Convert("blank.tiff", {"-fill", "white", "-colorize", "100", "-scale", "3000x3000!", "-compress", "zip"});
  for (const char* blank : {"blank.gif", "blank.png", "blank.tiff"}) {
    const CliResult r = RunCli({"matrix", blank}, dir);
    EXPECT_EQ(r.status, 0) << blank << ": " << r.err.toStdString();
    EXPECT_EQ(r.out.size(), 3000 * 3002);
  }
  // A logical screen of 16000 x 16000 with a 1 x 1 frame; a 0 x 0 screen with a frame of that size.
  auto gif = [](int screen, int frame) {
    auto word = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    return "GIF89a" + word(screen) + word(screen) + std::string("\x80\0\0\0\0\0\xff\xff\xff,", 10) + word(0) +
           word(0) + word(frame) + word(frame) + std::string("\0\x02\x02\x44\x01\0;", 7);
  };
  // 10000 x 10000 grey samples in one deflate strip of 100 bytes.
  auto tiff = [] {
    auto put = [](std::string& s, std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    };
    std::string t("II*\0", 4);
    put(t, 8, 4);
    const std::pair<int, std::uint32_t> entries[] = {{256, 10000}, {257, 10000}, {258, 8},
                                                     {259, 8},     {262, 1},     {273, 8 + 2 + 9 * 12 + 4},
                                                     {277, 1},     {278, 10000}, {279, 100}};
    put(t, 9, 2);
    for (const auto& [tag, value] : entries) {
      put(t, static_cast<std::uint32_t>(tag), 2);
      put(t, 4, 2);  // LONG
      put(t, 1, 4);
      put(t, value, 4);
    }
    put(t, 0, 4);
    return t + std::string(100, '\0');
  };
  WriteText(dir + "/strip.tiff", tiff());
  WriteText(dir + "/screen.gif", gif(16000, 1));
  WriteText(dir + "/frame.gif", gif(0, 16000));
  std::filesystem::copy_file(VELMARO_SOURCE_DIR "/tests/cli/data/huge-header.png", dir + "/huge.png");
  const CliResult r =
      RunCli({"matrix", "screen.gif", "frame.gif", "huge.png", "strip.tiff", "-o", "out"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.toStdString(),
      "velmaro-cli: screen.gif: GIF image is not valid: 16000 x 16000 pixels cannot come from 35 bytes.\n"
      "velmaro-cli: frame.gif: GIF image is not valid: 16000 x 16000 pixels cannot come from 35 bytes.\n"
      "velmaro-cli: huge.png: PNG image is not valid: 16000 x 16000 pixels cannot come from 67 bytes.\n"
      "velmaro-cli: strip.tiff: TIFF image is not valid: 10000 x 10000 pixels cannot come from 222 bytes.\n");
}

TEST_F(CliOtherFormats, QtAndThePictureLibrariesAreLoadedOnlyWhenNeeded) {
  Convert("p.png");
  // The dynamic loader names every library it opens.
  auto loaded = [&](const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "files");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMARO_BINARY_DIR "/cli/velmaro-cli"), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.readAllStandardError();
  };
  const QByteArray bitmap = loaded({"matrix", "p.bmp", "-o", "/dev/null"});
  EXPECT_FALSE(bitmap.contains("libQt6")) << "a bitmap needs no Qt";
  EXPECT_FALSE(bitmap.contains("libvelmaro-images"));
  // Nor libpng, libtiff and the libraries behind libtiff, which only its writers need.
  for (const char* library : {"libvelmaro-writers", "libpng", "libtiff", "libwebp", "libLerc"})
    EXPECT_FALSE(bitmap.contains(library)) << library;
  const QByteArray png = loaded({"matrix", "p.png", "-o", "/dev/null"});
  EXPECT_TRUE(png.contains("libvelmaro-images.so"));
  // Writing PNG and TIFF goes through libpng and libtiff alone, in their module.
  for (const char* out : {"w.png", "w.tif"}) {
    const QByteArray written = loaded({"convert", "p.bmp", "-o", out});
    EXPECT_FALSE(written.contains("libQt6")) << out;
    EXPECT_TRUE(written.contains("libvelmaro-writers.so")) << out;
  }
}

}  // namespace
}  // namespace velmaro::test
