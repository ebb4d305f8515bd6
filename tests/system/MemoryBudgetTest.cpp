// The memory budget of a batch: who waits, in which order, and the sizes it reads from headers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "files/PictureFiles.h"
#include "system/MemoryBudget.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

void WaitForWaiters(const MemoryBudget& budget, int count) {
  while (budget.Waiting() < count) std::this_thread::yield();
}

TEST(MemoryBudget, AnInputWaitsUntilItsShareFitsAndTheLineKeepsItsOrder) {
  MemoryBudget budget(100);
  budget.Acquire(60);
  std::atomic<bool> bigDone{false}, smallDone{false};
  std::thread big([&] {
    budget.Acquire(70);  // does not fit beside the 60
    bigDone = true;
  });
  WaitForWaiters(budget, 1);
  std::thread small([&] {
    budget.Acquire(10);  // would fit, but stands behind the big one
    smallDone = true;
  });
  while (budget.Waiting() < 2 && !smallDone) std::this_thread::yield();
  EXPECT_FALSE(smallDone);
  EXPECT_FALSE(bigDone);
  EXPECT_EQ(budget.InUse(), 60u);
  budget.Release(60);
  big.join();
  small.join();
  EXPECT_EQ(budget.InUse(), 80u);
}

TEST(MemoryBudget, AShareLargerThanTheBudgetRunsAlone) {
  MemoryBudget budget(100);
  budget.Acquire(500);  // nothing else holds any: granted
  std::thread next([&] { budget.Acquire(1); });
  WaitForWaiters(budget, 1);
  EXPECT_EQ(budget.InUse(), 500u);
  budget.Release(500);
  next.join();
  EXPECT_EQ(budget.InUse(), 1u);
  EXPECT_GT(DefaultMemoryBudget().value_or(0), 0u);
}

// Every sample picture's header states the size that reading it gives.
TEST(MemoryBudget, HeadersStateTheSizeTheReadersGive) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"bmp/good", "jpeg"})
    for (const auto& entry : std::filesystem::directory_iterator(test::TestData(folder)))
      if (entry.path().extension() == ".bmp" || entry.path().extension() == ".jpg")
        files.push_back(entry.path());
  ASSERT_GT(files.size(), 20u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = test::ReadBytes(file.string());
    const std::optional<PictureDimensions> size = PeekPictureDimensions(bytes);
    ASSERT_TRUE(size.has_value());
    const Bitmap picture = OpenPictureContent(bytes, 1);
    EXPECT_EQ(size->width, picture.Width());
    EXPECT_EQ(size->height, picture.Height());
  }
  // Cut short or not a picture: no size, and no read past the bytes given.
  const std::vector<std::uint8_t> jpeg = test::ReadBytes(test::TestData("jpeg/testorig.jpg"));
  for (std::size_t cut = 0; cut < 700 && cut < jpeg.size(); ++cut) {
    const std::vector<std::uint8_t> head(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    if (const auto size = PeekPictureDimensions(head)) {
      EXPECT_EQ(size->width, 227);
    }
  }
  EXPECT_FALSE(PeekPictureDimensions(std::vector<std::uint8_t>{'B', 'M', 0, 0}).has_value());
  EXPECT_FALSE(PeekPictureDimensions(std::vector<std::uint8_t>{'h', 'i'}).has_value());
}

// The other formats, wherever their header sits, with what their readers hold beside the picture.
TEST(MemoryBudget, EveryFormatStatesItsSizeBeforeDecoding) {
  const std::string dir = test::TempDir();
  const struct {
    const char* name;
    const char* options;
    std::int64_t readerBytesPerPixel;
  } made[] = {
      {"plain.png", "", 0},
      {"interlaced.png", "-interlace PNG", 4},
      {"p.gif", "", 4},
      {"lossy.webp", "-quality 50", 4},
      {"lossless.webp", "-define webp:lossless=true", 4},
      {"alpha.webp", "-alpha set -channel A -evaluate set 50% +channel", 4},
      {"lzw.tiff", "-compress lzw", 4},
      {"motorola.tiff", "-endian MSB", 4},
      {"big.tiff", "-define tiff:format=big", 4},
      {"app1.jpg", "", 0},
  };
  for (const auto& m : made) {
    SCOPED_TRACE(m.name);
    const std::string file = dir + "/" + m.name;
    const std::string prefix = std::string(m.name) == "big.tiff" ? "TIFF64:" : "";
    const std::string command =
        std::string("/usr/bin/convert -size 37x23 gradient:red-blue ") + m.options + " " + prefix + file;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::uint8_t> bytes = test::ReadBytes(file);
    if (std::string(m.name) == "app1.jpg") {
      // Two full APP1 segments (128 KiB) before the frame header.
      std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0xFF, 0xFF};
      app1.resize(2 + 0xFFFF, 'x');
      for (int i = 0; i < 2; ++i) bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    }
    const std::optional<PictureDimensions> size = PeekPictureDimensions(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 37);
    EXPECT_EQ(size->height, 23);
    EXPECT_EQ(size->readerBytesPerPixel, m.readerBytesPerPixel);
  }
  // A 30-byte lossless WebP that claims 16383 x 16383 pixels is charged for them before decoding.
  std::vector<std::uint8_t> claim = {'R', 'I', 'F', 'F', 22,  0,  0, 0, 'W', 'E', 'B',
                                     'P', 'V', 'P', '8', 'L', 10, 0, 0, 0,   0x2F};
  const std::uint32_t sides = 16382u | 16382u << 14;
  for (int i = 0; i < 4; ++i) claim.push_back(static_cast<std::uint8_t>(sides >> (8 * i)));
  claim.resize(30, 0);
  const std::optional<PictureDimensions> claimed = PeekPictureDimensions(claim);
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(claimed->width * claimed->height, std::int64_t{16383} * 16383);
  // A TIFF directory past the end, and markers that run off the file: no size.
  EXPECT_FALSE(PeekPictureDimensions(std::vector<std::uint8_t>{'I', 'I', '*', 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_FALSE(PeekPictureDimensions(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0}));
}

}  // namespace
}  // namespace velmaro
