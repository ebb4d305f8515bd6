#pragma once
// What opening and saving a picture do with files, for the main window and the command line alike.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codecs/BmpFile.h"
#include "core/Bitmap.h"
#include "core/ByteSink.h"
#include "files/Files.h"
#include "files/InputFiles.h"
#include "system/Cores.h"

namespace velmaro {

class SaveBatch;  // files/Files.h

// The part of the name from the last "." after the last "/", dot included; empty when there is none.
std::string FileExtension(const std::string& path);

// Exactly ".bmp" (byte for byte) reads the file as a bitmap; every other name, ".BMP" included, decodes
// it as JPEG (a bitmap named .BMP thus fails with "JPEG error #53"). `fewColours`, `threads`: see
// DecodeJpeg.
Bitmap OpenPictureFile(const std::string& path, bool fewColours, unsigned threads = UsableCores());
// Chooses by the first bytes instead, for the command line: "BM" reads as a bitmap, the signatures of PNG,
// GIF, WebP and TIFF go to Qt's readers (codecs/OtherPictures.h), anything else decodes as JPEG.
Bitmap OpenPictureByContent(const std::string& path, unsigned threads = UsableCores());
// Which reader the bytes go to: chosen by the content, or the one the name chose.
enum class PictureReader { kByContent, kBitmap, kJpeg };
// Its two steps: the file's bytes ("Cannot open file..." for a file too large to be a picture), and the
// picture they hold; IsBitmapContent is the choice between the readers. Reading ends after the first two
// bytes when no reader allowed takes them: the reader then refuses those as it would the whole file.
InputBytes ReadPictureFile(const std::string& path, PictureReader reader = PictureReader::kByContent);
bool IsBitmapContent(std::span<const std::uint8_t> bytes);
Bitmap OpenPictureContent(std::span<const std::uint8_t> bytes, unsigned threads = UsableCores());

// A bitmap in a regular file changed a band of rows at a time and written as a bitmap to `write`, the
// picture never held whole (see RewriteBmpRows). False, with nothing written, for any other file and for
// the bitmaps that must be read whole.
bool RewriteBitmapFile(const std::string& path, const std::function<void(int height)>& begin,
                       const BandChange& change, const ByteSink& write);

// A regular file that starts as a JPEG does, open for reading a piece at a time: its descriptor, which
// the caller closes, or -1, with nothing decided, for anything else.
int OpenJpegInPlace(const std::string& path);

// A regular file of a picture's size opened once for all that a batch does with it: its first bytes tell
// its kind and size, and its descriptor reads it in place. Not open, with nothing decided, for anything
// else (a FIFO is not even opened, since that would take the place of the reader its writer waits for).
class PictureFileInPlace {
 public:
  explicit PictureFileInPlace(const std::string& path);
  ~PictureFileInPlace();
  PictureFileInPlace(const PictureFileInPlace&) = delete;
  PictureFileInPlace& operator=(const PictureFileInPlace&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  std::uint64_t Size() const { return size_; }
  bool IsJpeg() const;
  // Up to into.size() bytes at `offset` (fewer at the end of the file), the first ones from those read.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  static constexpr std::size_t kHeadBytes = std::size_t{16} << 10;  // what telling a size reads
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> head_;
};

// The formats both programs save; the command line's others are in writers/PictureWriters.h.
enum class PictureFileFormat { Bmp, Jpeg };

// Writes the format asked for, whatever the name's extension. The file is replaced only once the new
// data is complete: on any error an existing file stays as it was and nothing else is left behind.
// JPEG is encoded straight into the file, with no intermediate bitmap file. A picture without pixels (the
// window refuses to save one): JPEG cannot hold it, so libjpeg's empty-image error "JPEG error #32" comes
// before any file is touched; as a bitmap it is written as WriteBmp gives it (an empty file). `batch`: see
// SaveBatch.
void SavePictureFile(const std::string& path, const Bitmap& bitmap, PictureFileFormat format,
                     SaveBatch* batch = nullptr);
// What SavePictureFile writes, to any file: the picture's file bytes written to the file `open` gives, as
// they are made; the file is opened with the first of them, so a picture the format cannot hold touches
// no file. Not committed yet.
PendingFile WritePicture(const Bitmap& bitmap, PictureFileFormat format,
                         const std::function<PendingFile()>& open);
// The same for the bytes any encoder gives to its sink.
PendingFile WriteEncodedPicture(const std::function<void(const ByteSink& write)>& encode,
                                const std::function<PendingFile()>& open);

}  // namespace velmaro
