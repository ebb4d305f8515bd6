// The memory budget of a batch: who waits, in which order, and the sizes it reads from headers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/MemoryBudget.h"
#include "platform/PictureFiles.h"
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

}  // namespace
}  // namespace velmaro
