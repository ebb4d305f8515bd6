#include "files/PictureFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "codecs/OtherPictures.h"
#include "core/Errors.h"
#include "files/Files.h"
#include "files/InputFiles.h"

namespace velmaro {

namespace {

// The largest picture we accept, 2^28 pixels at 32 bits, is 1 GiB of pixels; a file needs room beyond
// that for its headers and any gap before the pixels. Anything bigger is no picture of ours.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{2} << 30;

// Headers and colour table of any bitmap we write, and of nearly every other.
constexpr std::uint64_t kBitmapHeadBytes = std::uint64_t{1} << 20;

bool IsJpegContent(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// Up to into.size() bytes of `fd` at `offset`, fewer only at the end of the file or on an error.
std::size_t ReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A regular file of a picture's size, open, with its size; -1 for anything else.
int OpenRegularPicture(const std::string& path, std::uint64_t& size) {
  // Anything else is not even opened: opening a FIFO to look at it would take the place of the reader
  // its writer waits for.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (size < 2 || size > kMaxPictureFileBytes) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A bitmap in a regular file, handed to `use` as its headers and a reader of its rows, so the file is
// never held whole. nullopt, with nothing decided, for everything else, which the whole bytes decide.
template <typename Use>
auto WithBitmapInPlace(const std::string& path, const Use& use)
    -> std::optional<decltype(use(std::span<const std::uint8_t>{}, std::uint64_t{}, RowReader{}))> {
  std::uint64_t size = 0;
  const int fd = OpenRegularPicture(path, size);
  if (fd < 0) return std::nullopt;
  const DescriptorCloser closer(fd);
  const RowReader readAt = [fd](std::uint64_t offset, std::span<std::uint8_t> into) {
    return ReadFully(fd, offset, into) == into.size();
  };
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBitmapHeadBytes)));
  if (!readAt(0, head) || !IsBitmapContent(head)) return std::nullopt;
  return use(std::span<const std::uint8_t>(head), size, readAt);
}

std::optional<Bitmap> ReadBitmapInPlace(const std::string& path) {
  return WithBitmapInPlace(path, [](std::span<const std::uint8_t> head, std::uint64_t size,
                                    const RowReader& read) { return ReadBmpRows(head, size, read); })
      .value_or(std::nullopt);
}

// A JPEG in a regular file, decoded as each decoding thread reads it, so the file is never held whole.
// nullopt, with nothing decided, for everything else.
std::optional<Bitmap> DecodeJpegInPlace(const std::string& path, bool fewColours, unsigned threads) {
  const int fd = OpenJpegInPlace(path);
  if (fd < 0) return std::nullopt;
  const DescriptorCloser closer(fd);
  return DecodeJpegFile(fd, fewColours, threads);
}

}  // namespace

InputBytes ReadPictureFile(const std::string& path, PictureReader reader) {
  InputRules rules;
  rules.maxBytes = kMaxPictureFileBytes;
  rules.tooLargeText = CannotOpenFileText(path, EFBIG);
  // Both readers look at the first two bytes before anything else.
  rules.endsAt = [reader](std::span<const std::uint8_t> bytes, std::size_t) -> std::optional<std::size_t> {
    if (bytes.size() < 2) return std::nullopt;
    if (reader != PictureReader::kJpeg && IsBitmapContent(bytes)) return std::nullopt;
    if (reader != PictureReader::kBitmap && IsJpegContent(bytes)) return std::nullopt;
    // The command line's other formats have longer signatures: read on while one may begin.
    if (reader == PictureReader::kByContent &&
        (OtherPictureFormat(bytes) != OtherPicture::kNone || MayBeginOtherPicture(bytes)))
      return std::nullopt;
    return 2;
  };
  return ReadInputFile(path, rules);
}

bool IsBitmapContent(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::string FileExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

Bitmap OpenPictureFile(const std::string& path, bool fewColours, unsigned threads) {
  const bool bitmap = FileExtension(path) == ".bmp";
  if (bitmap) {
    if (std::optional<Bitmap> read = ReadBitmapInPlace(path)) return std::move(*read);
  } else if (std::optional<Bitmap> decoded = DecodeJpegInPlace(path, fewColours, threads)) {
    return std::move(*decoded);
  }
  const InputBytes bytes = ReadPictureFile(path, bitmap ? PictureReader::kBitmap : PictureReader::kJpeg);
  if (bitmap) return ReadBmp(bytes.View());
  return DecodeJpeg(bytes.View(), fewColours, threads);
}

Bitmap OpenPictureByContent(const std::string& path, unsigned threads) {
  if (std::optional<Bitmap> bitmap = ReadBitmapInPlace(path)) return std::move(*bitmap);
  if (std::optional<Bitmap> decoded = DecodeJpegInPlace(path, false, threads)) return std::move(*decoded);
  return OpenPictureContent(ReadPictureFile(path).View(), threads);
}

Bitmap OpenPictureContent(std::span<const std::uint8_t> bytes, unsigned threads) {
  if (IsBitmapContent(bytes)) return ReadBmp(bytes);
  if (const OtherPicture other = OtherPictureFormat(bytes); other != OtherPicture::kNone)
    return ReadOtherPicture(bytes, other);
  return DecodeJpeg(bytes, false, threads);
}

int OpenJpegInPlace(const std::string& path) {
  std::uint64_t size = 0;
  const int fd = OpenRegularPicture(path, size);
  std::uint8_t first[2] = {};
  if (fd >= 0 && (ReadFully(fd, 0, first) != 2 || !IsJpegContent(first))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

PictureFileInPlace::PictureFileInPlace(const std::string& path) {
  fd_ = OpenRegularPicture(path, size_);
  if (fd_ < 0) return;
  head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeadBytes)));
  head_.resize(ReadFully(fd_, 0, head_));
}

PictureFileInPlace::~PictureFileInPlace() {
  if (fd_ >= 0) ::close(fd_);
}

bool PictureFileInPlace::IsJpeg() const { return IsJpegContent(head_); }

std::size_t PictureFileInPlace::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t got = 0;
  if (offset < head_.size()) {
    got = std::min(into.size(), head_.size() - static_cast<std::size_t>(offset));
    std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), got, into.begin());
  }
  // A head shorter than its room is the whole file.
  if (got < into.size() && head_.size() == kHeadBytes) got += ReadFully(fd_, offset + got, into.subspan(got));
  return got;
}

bool RewriteBitmapFile(const std::string& path, const std::function<void(int height)>& begin,
                       const BandChange& change, const ByteSink& write) {
  return WithBitmapInPlace(
             path,
             [&](std::span<const std::uint8_t> head, std::uint64_t size, const RowReader& read) {
               return RewriteBmpRows(head, size, read, begin, change, write);
             })
      .value_or(false);
}

PendingFile WriteEncodedPicture(const std::function<void(const ByteSink& write)>& encode,
                                const std::function<PendingFile()>& open) {
  // The file is opened with the first bytes: a picture the format cannot hold fails before that.
  std::optional<PendingFile> file;
  encode([&](std::span<const std::uint8_t> bytes) {
    if (!file) file.emplace(open());
    file->Write(bytes);
  });
  if (!file) file.emplace(open());
  return std::move(*file);
}

PendingFile WritePicture(const Bitmap& bitmap, PictureFileFormat format,
                         const std::function<PendingFile()>& open) {
  // Encoding straight from the picture gives the same bytes as writing it as a bitmap, reading that back
  // and encoding the result, without an intermediate file beside the user's.
  return WriteEncodedPicture(
      [&](const ByteSink& write) {
        if (format == PictureFileFormat::Bmp)
          WriteBmp(bitmap, write);
        else
          EncodeJpeg(bitmap, write);
      },
      open);
}

void SavePictureFile(const std::string& path, const Bitmap& bitmap, PictureFileFormat format,
                     SaveBatch* batch) {
  WritePicture(bitmap, format, [&] { return PendingFile(path, batch); }).Commit();
}

}  // namespace velmaro
