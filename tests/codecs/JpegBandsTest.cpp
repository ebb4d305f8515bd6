// Decoding a large JPEG in bands on several threads: always what one thread gives.
#include <gtest/gtest.h>
#include <sched.h>

#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codecs/JpegFile.h"
#include "tests/codecs/JpegTools.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using namespace test;

// Large enough to be decoded in bands; every sampling, coding and damage must give what one thread gives,
// kept in a picture or streamed.
TEST(JpegBands, DecodeLikeOneThread) {
  const std::string dir = TempDir();
  WritePpm(dir + "/big.ppm", Synthetic(1100, 1000));
  // Each variant adds its options to the same source picture; an empty list leaves cjpeg's default
  // sampling and coding.
  const std::vector<std::pair<const char*, QStringList>> variants = {
      {"4:2:0", {}},
      {"4:4:4", {"-sample", "1x1"}},
      {"4:2:2", {"-sample", "2x1"}},
      {"4:4:0", {"-sample", "1x2"}},
      {"4:1:1", {"-sample", "4x1"}},
      {"optimised tables", {"-optimize"}},
      {"arithmetic", {"-arithmetic"}},
      {"restart every row", {"-restart", "1"}},
      {"rgb", {"-rgb"}},
      {"progressive", {"-progressive"}},
      {"grey", {"-grayscale"}},
  };
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
  for (const auto& [name, options] : variants) {
    QStringList args = options;
    args << "-quality"
         << "90"
         << "-outfile" << Q(dir + "/big.jpg") << Q(dir + "/big.ppm");
    ASSERT_EQ(RunTool("cjpeg", args), 0) << name;
    cases.emplace_back(name, ReadBytes(dir + "/big.jpg"));
  }
  // A copy, not a reference: the list grows below, and a reallocation would leave a reference to
  // its first element dangling.
  const std::vector<std::uint8_t> whole = cases.front().second;
  const std::size_t half = whole.size() / 2;
  auto cut = [&](std::size_t keep) {
    return std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
  };
  cases.emplace_back("cut at 30 %", cut(whole.size() * 3 / 10));
  cases.emplace_back("cut at 70 %", cut(whole.size() * 7 / 10));
  // The end-of-image marker is two bytes long, so all the coded data is still there.
  cases.emplace_back("cut before the end marker", cut(whole.size() - 2));
  std::vector<std::uint8_t> flipped = whole;
  // XOR with a nonzero value changes every one of the 64 bytes. It can also create a marker
  // prefix, as 0xA5 becomes 0xFF.
  for (std::size_t i = half; i < half + 64; ++i) flipped[i] ^= 0x5A;
  cases.emplace_back("damaged data halfway", flipped);
  std::vector<std::uint8_t> frameInScan = whole;
  // 0xFF 0xC0 starts a baseline frame header, which has no place within coded data.
  frameInScan[half] = 0xFF;
  frameInScan[half + 1] = 0xC0;
  cases.emplace_back("frame header inside the scan", frameInScan);

  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // One thread reading from memory sets the standard for every other route. A failed decode is a
    // valid standard too: the size is checked only when there is no error, and the other routes
    // must then fail alike.
    const Outcome one = DecodeOutcome(bytes, 1);
    EXPECT_TRUE(one.error.empty() ? one.width == 1100 && one.height == 1000 : true) << one.error;
    for (const unsigned threads : {2u, 5u, 64u}) EXPECT_TRUE(DecodeOutcome(bytes, threads) == one) << threads;
    for (const unsigned threads : {1u, 5u})
      EXPECT_TRUE(DecodeOutcome(bytes, threads, true) == one) << "from a file " << threads;
    for (const unsigned threads : {1u, 5u})
      for (const bool fromFile : {false, true})
        EXPECT_TRUE(StreamOutcome(bytes, threads, fromFile) == one)
            << "streamed " << threads << " " << fromFile;
  }
}

// The threads of this process, as the kernel lists them.
int ThreadsNow() {
  int count = 0;
  // Each live thread has its own directory here. A thread that has already ended is not seen, so
  // the count must be taken while the decoder runs.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    count += entry.is_directory();
  return count;
}

// On one usable core a picture is not split, whatever the threads asked for: no helper thread is started,
// and its rows come in order.
TEST(JpegBands, NeverOutnumberTheUsableCores) {
  const std::string dir = TempDir();
  WritePpm(dir + "/big.ppm", Synthetic(1100, 1000));
  ASSERT_EQ(RunTool("cjpeg", {"-outfile", Q(dir + "/big.jpg"), Q(dir + "/big.ppm")}), 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/big.jpg");
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Picks the first core the thread was already allowed to use; core 0 may be outside that set,
  // and the kernel refuses a mask with no usable core.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // Taken before decoding, so threads the process already had do not count as helpers.
  const int threads = ThreadsNow();
  int next = 0, most = 0;
  bool inOrder = true;
  StreamJpeg(
      bytes, 8, [](int, int) {},
      [&](int y, const std::uint8_t*) {
        // Once a row is out of order, next stops advancing: rows 0, 1, 3 leave it at 3 with
        // inOrder false. It reaches 1000 only if every row came in turn.
        inOrder = inOrder && y == next++;
        // Listing the threads reads a directory, so it is done at rows 0, 64 and so on up to 960,
        // which makes 16 samples.
        if (y % 64 == 0) most = std::max(most, ThreadsNow());
      });
  ::sched_setaffinity(0, sizeof before, &before);
  // These checks follow the call that restores the old core mask, so later tests in the process
  // are not held to one core.
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(next, 1000);
  EXPECT_EQ(most, threads);
}

}  // namespace
}  // namespace velmaro
