// Reading input files in bounded pieces: pipes and devices are read only as far as the content or the
// cap allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Errors.h"
#include "files/InputFiles.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Feeds `bytes` into a pipe from a thread; what the reader leaves unread can be drained afterwards.
class Pipe {
 public:
  explicit Pipe(std::string bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
    writer_ = std::thread([this] {
      std::string_view rest = bytes_;
      while (!rest.empty()) {
        const ssize_t n = ::write(write_, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(write_);
    });
  }
  ~Pipe() {
    Drain();
    ::close(read_);
  }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(read_); }
  // The bytes no one has read yet (waits for the writer to finish).
  std::size_t Drain() {
    std::size_t left = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) left += static_cast<std::size_t>(n);
    if (writer_.joinable()) writer_.join();
    return left;
  }

 private:
  std::string bytes_;
  int read_ = -1, write_ = -1;
  std::thread writer_;
};

TEST(ReadInputFile, PipeIsReadUpToTheCapAndNoFurther) {
  InputRules rules;
  rules.maxBytes = 100000;
  rules.tooLargeText = "too large";
  {
    Pipe pipe(std::string(300000, '1'));
    EXPECT_EQ(ErrorOf([&] { ReadInputFile(pipe.Path(), rules); }), "too large");
    EXPECT_EQ(pipe.Drain(), 300000u - 100001u);
  }
  {
    Pipe pipe(std::string(100000, '1'));
    EXPECT_EQ(ReadInputFile(pipe.Path(), rules).Size(), 100000u);
  }
}

TEST(ReadInputFile, RuleEndsTheReadingWhereTheContentIsDecided) {
  InputRules rules;
  rules.endsAt = [](std::span<const std::uint8_t> bytes, std::size_t) -> std::optional<std::size_t> {
    if (bytes.size() < 3) return std::nullopt;
    return 3;
  };
  const InputBytes zeros = ReadInputFile("/dev/zero", rules);
  EXPECT_EQ(zeros.Size(), 3u);
  rules.maxBytes = 2;  // the cap counts what is kept
  rules.tooLargeText = "too large";
  EXPECT_EQ(ErrorOf([&] { ReadInputFile("/dev/zero", rules); }), "too large");
}

// Devices and pipes that no reader takes are refused after their first bytes, with the reader's own
// error for those bytes; a zero byte ends a matrix file however much follows.
TEST(ReadInputFile, EndlessInputsEndAtTheirFirstBytes) {
  EXPECT_EQ(ReadPictureFile("/dev/zero").Size(), 2u);
  EXPECT_EQ(ErrorOf([] { OpenPictureByContent("/dev/zero"); }), "JPEG error #53");
  EXPECT_EQ(ErrorOf([] { OpenPictureFile("/dev/zero", false); }), "JPEG error #53");
  EXPECT_TRUE(ReadMatrixFile("/dev/zero").Empty());
  {
    Pipe pipe("01\r\n10" + std::string(1, '\0') + std::string(200000, '1'));
    EXPECT_EQ(ReadMatrixFile(pipe.Path()).Text(), "01\r\n10");
  }
  {
    // A bitmap's or JPEG's signature lets the reading go on to the end.
    const std::string jpeg = "\xFF\xD8" + std::string(300000, 'x');
    Pipe pipe(jpeg);
    EXPECT_EQ(ReadPictureFile(pipe.Path()).Size(), jpeg.size());
    Pipe bitmapOnly(jpeg);
    EXPECT_EQ(ReadPictureFile(bitmapOnly.Path(), PictureReader::kBitmap).Size(), 2u);
  }
}

}  // namespace
}  // namespace velmaro
