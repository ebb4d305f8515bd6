#pragma once
// What the JPEG reader and writer (JpegFile.cpp) share with the banded decoder (JpegBands.cpp): libjpeg's
// objects under our error manager, the output chosen for a decoding, and the row loop.
// clang-format off
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "core/Errors.h"

namespace velmaro::jpeg {

// libjpeg reports errors through error_exit, which must not return: it jumps back to the setjmp of the
// step that was running. Between the two lie only libjpeg's frames and ours whose locals are trivially
// destructible, so the jump skips no destructor.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool tooManyScans = false;  // our refusal, raised through libjpeg's error exit
  bool readFailed = false;    // a file read a piece at a time could not be read
};

// A progressive file may repeat scans without end, each costing a pass over every block of the picture:
// more than this many are refused. Real encoders write about ten.
inline constexpr int kMaxScans = 100;

// The decompressor's progress monitor: refuses a file past kMaxScans scans.
struct ScanLimit {
  jpeg_progress_mgr pub{};
  void Watch(jpeg_decompress_struct& cinfo);
};

jpeg_error_mgr* Install(ErrorManager& err);
// The error libjpeg raised, with its own sentence for it (the details filled in); call before the object
// is destroyed.
JpegError LibraryError(j_common_ptr cinfo);

// Runs one group of libjpeg calls; false when libjpeg raised an error (its number is in err.pub.msg_code).
// `step` must only call libjpeg and keep trivially destructible locals.
template <typename Step>
bool Guarded(ErrorManager& err, const Step& step) {
  if (setjmp(err.jump) != 0) return false;
  step();
  return true;
}

// A libjpeg compressor or decompressor under our error manager. Run turns an error of libjpeg into ours
// once the object is destroyed, so nothing of it outlives the error.
template <typename Struct>
class Codec {
 public:
  Struct cinfo{};
  ErrorManager err{};
  ScanLimit scans;

  Codec() {
    cinfo.err = Install(err);
    Run([&] {
      if constexpr (std::is_same_v<Struct, jpeg_decompress_struct>)
        jpeg_create_decompress(&cinfo);
      else
        jpeg_create_compress(&cinfo);
    });
    if constexpr (std::is_same_v<Struct, jpeg_decompress_struct>) scans.Watch(cinfo);
  }
  ~Codec() { Destroy(); }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  template <typename Step>
  void Run(const Step& step) {
    if (!Guarded(err, step)) {
      if (err.readFailed) {
        Destroy();
        throw Error(texts::kStreamReadError);
      }
      if (err.tooManyScans) {
        Destroy();
        throw Error(TooManyScansText(kMaxScans));
      }
      const JpegError error = LibraryError(reinterpret_cast<j_common_ptr>(&cinfo));
      Destroy();
      throw error;
    }
  }
  // A no-op once destroyed or never created.
  void Destroy() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo)); }
};

using Decompressor = Codec<jpeg_decompress_struct>;

// Rows handed to libjpeg per call; libjpeg returns at most its recommended height (up to 4) each time.
constexpr int kRowBatch = 16;

// Where decoded rows go: into a picture's rows, or batch by batch through a scratch buffer to a sink.
struct RowTarget {
  std::uint8_t* first = nullptr;  // the picture's first row; null with a sink
  std::size_t stride = 0;         // bytes from one row to the next
  const std::function<void(int y, const std::uint8_t* bgrx)>* sink = nullptr;  // a JpegRowSink
  bool padded = false;  // four bytes a pixel (blue, green, red, unused) instead of three
};

// One thread's scratch for a sink: one batch of rows (none for a picture's rows). Each row starts off a
// multiple of 32 bytes: libjpeg-turbo writes rows that start on one with non-temporal stores, past the
// caches, and a sink reads each row straight after it is made.
class SinkScratch {
 public:
  explicit SinkScratch(const RowTarget& target);
  std::uint8_t* Row(int i) const { return rows_ + stride_ * static_cast<std::size_t>(i); }

 private:
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::uint8_t* rows_ = nullptr;
};

// Where a decoding takes the file from: its bytes in memory, or an open regular file that each decoder
// reads a piece at a time from its start, so that no more of it than one piece per decoder is held.
struct Input {
  std::span<const std::uint8_t> bytes;
  int fd = -1;             // the file, when not -1
  std::uint64_t size = 0;  // its bytes (those in memory, or the file's size)

  static Input Bytes(std::span<const std::uint8_t> bytes) { return {bytes, -1, bytes.size()}; }
};

// Up to `count` bytes of the file `input` from `at` into `into` (fewer at its end), with pread, so that
// readers on several threads share the descriptor; false when the file cannot be read.
bool ReadInputAt(const Input& input, std::uint64_t at, std::uint8_t* into, std::size_t count,
                 std::size_t& got);

// One decoder's source, the same for every input, so that a file gives one answer whatever the route:
// libjpeg reads a few damaged patterns (0xFF 0xFF ... 0x00 in the coded data) one way or the other
// depending on how much of its buffer is left, so it is handed the input kWindowBytes at a time from its
// start, whether the bytes lie in memory (handed over in place) or in a file (read a piece of 64 KiB at a
// time with ReadInputAt). The window is djpeg's own piece, so the pixels are its pixels too. The end is
// met as djpeg meets it: a fake end-of-image marker after a warning, or an error for no bytes at all. A
// read that fails raises JERR_FILE_READ with ErrorManager::readFailed set.
struct Source {
  static constexpr std::size_t kWindowBytes = 4096;
  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;  // a whole number of windows

  jpeg_source_mgr pub{};
  Input input;
  std::uint64_t offset = 0;         // of the next window
  std::vector<std::uint8_t> piece;  // of a file: its bytes from pieceAt on
  std::uint64_t pieceAt = 0;
  std::size_t pieceBytes = 0;

  explicit Source(const Input& from);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
};

// Sets the source of `cinfo` to the start of `input`, made in `source`, which must outlive the decoding.
void StartSource(jpeg_decompress_struct& cinfo, const Input& input, std::optional<Source>& source);
// Starts the source and reads the header; a header that claims more pixels than a bitmap may hold is
// refused before libjpeg or we allocate or decode anything.
void ReadHeader(Decompressor& d, const Input& input, std::optional<Source>& source);
void ChooseOutput(jpeg_decompress_struct& cinfo, bool fewColours, bool padded = false);
// Reads rows from the current one up to row `end` (exclusive) into their places.
void ReadRows(jpeg_decompress_struct& cinfo, const RowTarget& target, const SinkScratch& scratch,
              JDIMENSION end);

}  // namespace velmaro::jpeg
