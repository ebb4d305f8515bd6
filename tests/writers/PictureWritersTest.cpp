// The command line's PNG and TIFF writers, which load libpng and libtiff from their module only when
// asked for: the pixels come back, and every failure, the library's or the file's, comes out as itself.
#include <gtest/gtest.h>

#include <QImage>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Bitmap.h"
#include "core/Errors.h"
#include "tests/support/TestSupport.h"
#include "writers/PictureWriters.h"

namespace velmaro {
namespace {

using test::ErrorOf;

Bitmap Pattern(int width, int height) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, MakeColor(x * 37 % 256, y * 53 % 256, (x * y * 7) % 256));
  return b;
}

std::vector<std::uint8_t> Encoded(void (*encode)(const Bitmap&, const ByteSink&), const Bitmap& picture) {
  std::vector<std::uint8_t> bytes;
  encode(picture,
         [&](std::span<const std::uint8_t> part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
  return bytes;
}

TEST(PictureWriters, PngAndTiffGiveThePixelsBack) {
  const Bitmap picture = Pattern(29, 11);
  for (const auto& [name, encode] : {std::pair{"PNG", &EncodePng}, std::pair{"TIFF", &EncodeTiff}}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = Encoded(encode, picture);
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), name);
    ASSERT_EQ(image.width(), 29);
    ASSERT_EQ(image.height(), 11);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 29; ++x) {
        const QRgb rgb = image.pixel(x, y);
        ASSERT_EQ(MakeColor(qRed(rgb), qGreen(rgb), qBlue(rgb)), picture.Pixel(x, y)) << x << "," << y;
      }
    EXPECT_TRUE(Encoded(encode, picture) == bytes) << "the same picture, other bytes";
  }
}

TEST(PictureWriters, FailuresComeOutAsTheirOwnErrors) {
  const struct {
    const char* what;
    void (*encode)(const Bitmap&, const ByteSink&);
    Bitmap picture;
    std::string error;
  } cases[] = {
      {"empty PNG", &EncodePng, Bitmap(0, 0), "PNG error: a PNG picture needs pixels."},
      {"empty TIFF", &EncodeTiff, Bitmap(3, 0), "TIFF error: a TIFF picture needs pixels."},
      // libpng's own refusal, worded by the library inside the module.
      {"too wide for libpng", &EncodePng, Bitmap(1000001, 1), "PNG error: Invalid IHDR data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { Encoded(c.encode, c.picture); }), c.error);
  }
  // The file's error (a full disk) is thrown by our sink while the module runs, and reaches the caller
  // whole: the command line names the file and the reason from it.
  for (auto* encode : {&EncodePng, &EncodeTiff}) {
    try {
      encode(Pattern(4, 4),
             [](std::span<const std::uint8_t>) { throw StreamWriteError("full.png", ENOSPC); });
      ADD_FAILURE() << "no error";
    } catch (const StreamWriteError& e) {
      EXPECT_EQ(e.Path(), "full.png");
      EXPECT_EQ(e.Cause(), ENOSPC);
    }
  }
}

}  // namespace
}  // namespace velmaro
