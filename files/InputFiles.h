#pragma once
// Reading the files a command is given: regular files, and pipes, FIFOs and devices alike. Every file
// is read in bounded pieces; after each piece the caller's rule may end the reading where the content
// is decided (first bytes that no reader accepts, a zero byte that ends a text), and the cap is checked
// against what is kept, so that neither /dev/zero nor an endless pipe is read any further than needed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmaro {

struct InputRules {
  // More bytes than this are refused with Error(tooLargeText).
  std::uint64_t maxBytes = UINT64_MAX;
  std::string tooLargeText;
  // A file that reports more than maxBytes is refused before it is read (when every byte counts).
  bool refuseBySize = true;
  // Called after each piece with every byte read so far, the new ones from `fresh` on: the number of
  // bytes to keep when the content is decided there, and nothing more is read; nullopt reads on.
  std::function<std::optional<std::size_t>(std::span<const std::uint8_t> bytes, std::size_t fresh)> endsAt;
};

// A file's bytes as read; only this type knows where they are held.
class InputBytes {
 public:
  InputBytes() = default;
  std::span<const std::uint8_t> View() const { return {data_.get(), size_}; }
  std::size_t Size() const { return size_; }
  void Release() {  // frees the bytes before the holder goes
    data_.reset();
    size_ = 0;
  }

 private:
  friend InputBytes ReadInputFile(const std::string&, const InputRules&);
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], Free> data_;
  std::size_t size_ = 0;
};

// Closes a descriptor as it goes out of scope.
struct DescriptorCloser {
  explicit DescriptorCloser(int descriptor) : fd(descriptor) {}
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;
  ~DescriptorCloser();
  const int fd;
};

// Error "Cannot open file ..." when the file cannot be opened (or is a folder), "Stream read error" when a
// read fails, `tooLargeText` past the cap.
InputBytes ReadInputFile(const std::string& path, const InputRules& rules);

}  // namespace velmaro
