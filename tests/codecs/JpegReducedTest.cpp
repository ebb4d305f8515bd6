// Decoding a JPEG reduced by 2, 4 or 8 against djpeg -scale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "codecs/JpegReduced.h"
#include "tests/codecs/JpegTools.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using namespace test;

// Makes one synthetic picture into a JPEG with cjpeg, then decodes it at 1/2, 1/4 and 1/8 with
// djpeg and with the reduced decoder, from bytes and from a descriptor, and requires equal pixels.
// The callback receives the full size and returns the reduction. An empty result declines the job,
// while bytes that are no JPEG throw.
TEST(JpegReduced, IsDjpegsScaledDecoding) {
  const std::string dir = TempDir();
  // Neither side divides by 2, 4 or 8, so rounding matters: at 1/8, 301 / 8 = 37.6 gives djpeg 38
  // columns.
  WritePpm(dir + "/in.ppm", Synthetic(301, 203));
  ASSERT_EQ(RunTool("cjpeg", {"-outfile", Q(dir + "/in.jpg"), Q(dir + "/in.ppm")}), 0);
  ASSERT_EQ(RunTool("cjpeg", {"-grayscale", "-outfile", Q(dir + "/grey.jpg"), Q(dir + "/in.ppm")}), 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/in.jpg");
  for (const int reduction : {2, 4, 8}) {
    SCOPED_TRACE(reduction);
    const std::string out = dir + "/scaled.pnm";
    // The float transform is named because djpeg's integer one rounds differently, and the
    // comparison tolerates no difference.
    ASSERT_EQ(RunTool("djpeg", {"-dct", "float", "-scale", Q("1/" + std::to_string(reduction)), "-pnm",
                                "-outfile", Q(out), Q(dir + "/in.jpg")}),
              0);
    int askedWidth = 0;
    const std::optional<Bitmap> ours = DecodeJpegReduced(bytes, [&](int width, int) {
      askedWidth = width;
      return reduction;
    });
    EXPECT_EQ(askedWidth, 301);
    ASSERT_TRUE(ours);
    ExpectSamePixels(*ours, ReadPnm(out));
    const int fd = ::open((dir + "/in.jpg").c_str(), O_RDONLY);
    const std::optional<Bitmap> fromFile = DecodeJpegFileReduced(fd, [&](int, int) { return reduction; });
    ::close(fd);
    ASSERT_TRUE(fromFile);
    ExpectSamePixels(*fromFile, ReadPnm(out));
  }
  // No reduction, and greyscale files (whose full decoding is dithered), are left to the full decoding.
  EXPECT_FALSE(DecodeJpegReduced(bytes, [](int, int) { return 1; }));
  EXPECT_FALSE(DecodeJpegReduced(ReadBytes(dir + "/grey.jpg"), [](int, int) { return 8; }));
  EXPECT_EQ(test::ErrorOf([] {
              DecodeJpegReduced(std::vector<std::uint8_t>{'B', 'M'}, [](int, int) { return 8; });
            }),
            "JPEG error #53");
}

}  // namespace
}  // namespace velmaro
