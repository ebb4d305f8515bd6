#include "cli/Conversions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "imaging/MatrixRows.h"
#include "imaging/Resample.h"

namespace velmaro::cli {

namespace {
constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;

int Clamp(std::int64_t value, int max) {
  return static_cast<int>(std::clamp<std::int64_t>(value, kMinSide, max));
}

// Calls append(line) for every row's MatrixRow line in row order. A picture's rows take no helper
// threads: making a line costs far less than reading the picture and writing the text.
template <typename Append>
void ForEachMatrixLine(const Bitmap& picture, int threshold, RowObserver& rows, Append append) {
  rows.Expect(picture.Height());
  std::string line;
  for (int y = 0; y < picture.Height(); ++y) {
    imaging::MatrixRow(picture, y, threshold, line);
    append(line);
    rows.RowDone();
  }
}

// Decoding's row loop: text row y is decoded from the first line of the text into row rowOf(y) of
// `picture`, and that line is then deleted.
template <typename RowOf>
void DecodeRows(MatrixText& text, int height, Bitmap& picture, RowObserver& rows, RowOf rowOf) {
  rows.Expect(height);
  for (int y = 0; y < height; ++y) {
    try {
      imaging::DecodeRow(text, picture, rowOf(y));
    } catch (imaging::DecodeCellError& failed) {
      failed.line = y + 1;  // each row's line is deleted once decoded, so row y came from line y + 1
      throw;
    }
    text.DeleteFirstLine();
    rows.RowDone();
  }
}

}  // namespace

MatrixText MakeMatrix(const Bitmap& picture, int threshold, RowObserver& rows) {
  MatrixText text;
  imaging::ClearForMatrix(text, picture);
  ForEachMatrixLine(picture, threshold, rows, [&](const std::string& line) { text.AppendLine(line); });
  return text;
}

void StreamMatrix(const Bitmap& picture, int threshold, RowObserver& rows,
                  const std::function<void(std::string_view)>& write) {
  MatrixText band;
  ForEachMatrixLine(picture, threshold, rows, [&](const std::string& line) {
    band.AppendLine(line);
    if (band.Text().size() >= kStreamBandBytes) {
      write(band.Text());
      band.Clear();
    }
  });
  if (!band.Empty()) write(band.Text());
}

namespace {

// The lines of a matrix, each at its place in a reserved (not yet touched) range, so that the rows may
// be made in any order. Into a file that takes positioned writes, each block of the text goes to its
// place as soon as all its lines are made; elsewhere the part before the first row not made yet goes out
// a band at a time, and a large text keeps the rows made far ahead of it (by the threads of the later
// bands) as one bit a cell until then. Either way a written part's memory goes back to the system.
class MatrixLines {
 public:
  // `inOrder`: the rows come one after the other, so one band of lines is reused for them all.
  MatrixLines(int width, int height, bool inOrder, PendingFile& file)
      : lineBytes_(static_cast<std::size_t>(width) + MatrixText::kBreak.size()),
        height_(height),
        ringRows_(inOrder ? static_cast<int>(std::clamp<std::size_t>(kBandBytes / lineBytes_, 1,
                                                                     static_cast<std::size_t>(height)))
                          : 0),
        bytes_(lineBytes_ * static_cast<std::size_t>(inOrder ? ringRows_ : height)),
        positioned_(!inOrder && file.Positioned()),
        blockBytes_(WholePages(std::max(kBandBytes, lineBytes_))),
        file_(file) {
    if (!inOrder) made_.assign(static_cast<std::size_t>(height), 0);
    if (positioned_) {
      blockMade_.assign((bytes_ + blockBytes_ - 1) / blockBytes_, 0);
      file_.SetSize(bytes_);
    }
    if (bytes_ == 0) return;
    // Unmapping and giving back pages interrupts every thread of the process: worth it for large texts
    // only, whose memory matters; small ones take the heap's recycled blocks.
    mapped_ = !inOrder && bytes_ >= kMappedBytes;
    if (!mapped_) {
      text_ = new char[bytes_];
      return;
    }
    text_ = static_cast<char*>(Map(bytes_));
    if (!positioned_) {
      packedLineBytes_ = (static_cast<std::size_t>(width) + 7) / 8;
      packedBytes_ = packedLineBytes_ * static_cast<std::size_t>(height);
      packed_ = static_cast<std::uint8_t*>(Map(packedBytes_));
      nearRows_ = static_cast<int>(std::max<std::size_t>(2 * kBandBytes / lineBytes_, 1));
    }
  }
  ~MatrixLines() {
    if (mapped_) {
      ::munmap(text_, bytes_);
      if (packed_ != nullptr) ::munmap(packed_, packedBytes_);
    } else {
      delete[] text_;
    }
  }
  MatrixLines(const MatrixLines&) = delete;
  MatrixLines& operator=(const MatrixLines&) = delete;

  // Where row y's line goes (at least its cells; the break is ours): its place, or, for a row far ahead
  // of those written, this thread's scratch line. Null for a row already made, which a decoding started
  // again hands out once more with the same pixels.
  char* Line(int y) {
    if (ringRows_ > 0) {
      if (y < ready_) return nullptr;
      if (y != ready_) throw std::logic_error("matrix rows out of order");
    } else {
      const std::lock_guard lock(mutex_);
      if (made_[static_cast<std::size_t>(y)] != kNotMade) return nullptr;
      if (packed_ != nullptr && y - written_ >= nearRows_) {
        thread_local std::vector<char> scratch;
        scratch.resize(lineBytes_);
        return scratch.data();
      }
    }
    return text_ + lineBytes_ * static_cast<std::size_t>(y - base_);
  }
  // Row y's line, at `line` (what Line gave), is complete.
  void Made(int y, const char* line) {
    if (positioned_) {
      MadeInPlace(y);
      return;
    }
    const bool far = ringRows_ == 0 && line != text_ + lineBytes_ * static_cast<std::size_t>(y);
    if (far) Pack(y, line);  // outside the lock: each row's bits are its own
    const std::lock_guard lock(mutex_);
    if (ringRows_ > 0) {
      ready_ = y + 1;
      if (ready_ - written_ == ringRows_ || ready_ == height_) WriteReady();
      return;
    }
    made_[static_cast<std::size_t>(y)] = far ? kPacked : kInPlace;
    while (ready_ < height_ && made_[static_cast<std::size_t>(ready_)]) ++ready_;
    if ((ready_ - written_) * lineBytes_ >= kBandBytes || ready_ == height_) WriteReady();
  }
  // Whether every line went out.
  bool Complete() {
    const std::lock_guard lock(mutex_);
    if (positioned_) return blocksWritten_ == blockMade_.size();
    return written_ == height_;
  }

 private:
  static constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMappedBytes = std::size_t{8} << 20;
  static constexpr std::uint8_t kNotMade = 0, kInPlace = 1, kPacked = 2;  // made_, by row

  static void* Map(std::size_t bytes) {
    void* range = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED) throw std::bad_alloc();
    return range;
  }
  std::size_t Cells() const { return lineBytes_ - MatrixText::kBreak.size(); }
  void Pack(int y, const char* line) {
    std::uint8_t* bits = packed_ + packedLineBytes_ * static_cast<std::size_t>(y);
    std::memset(bits, 0, packedLineBytes_);
    for (std::size_t x = 0; x < Cells(); ++x)
      bits[x / 8] |= static_cast<std::uint8_t>((line[x] == '1') << (x % 8));
  }
  void Unpack(int y) {
    const std::uint8_t* bits = packed_ + packedLineBytes_ * static_cast<std::size_t>(y);
    char* line = text_ + lineBytes_ * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < Cells(); ++x) line[x] = (bits[x / 8] >> (x % 8)) & 1 ? '1' : '0';
    std::memcpy(line + Cells(), MatrixText::kBreak.data(), MatrixText::kBreak.size());
  }
  static std::size_t PageBytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
  static std::size_t WholePages(std::size_t bytes) {
    return (bytes + PageBytes() - 1) / PageBytes() * PageBytes();
  }

  // Writes the rows made and not yet written, a band at a time, so that rows kept as bits take their
  // full size one band at a time.
  void WriteReady() {
    const int bandRows = static_cast<int>(std::max<std::size_t>(kBandBytes / lineBytes_, 1));
    while (written_ < ready_) {
      const int end = packed_ != nullptr ? std::min(ready_, written_ + bandRows) : ready_;
      if (packed_ != nullptr)
        for (int y = written_; y < end; ++y)
          if (made_[static_cast<std::size_t>(y)] == kPacked) Unpack(y);
      const std::size_t from = lineBytes_ * static_cast<std::size_t>(written_ - base_);
      const std::size_t to = lineBytes_ * static_cast<std::size_t>(end - base_);
      file_.Write(std::string_view(text_ + from, to - from));
      written_ = end;
      if (ringRows_ > 0) base_ = written_;
      // Whole pages already written are given back.
      const std::size_t pages = to / PageBytes() * PageBytes();
      if (pages > released_) {
        Release(released_, pages);
        released_ = pages;
      }
      if (packed_ != nullptr) {
        const std::size_t packedPages =
            packedLineBytes_ * static_cast<std::size_t>(written_) / PageBytes() * PageBytes();
        if (packedPages > packedReleased_) {
          ::madvise(packed_ + packedReleased_, packedPages - packedReleased_, MADV_DONTNEED);
          packedReleased_ = packedPages;
        }
      }
    }
  }
  // A line spans at most two blocks: each one it completes is written, outside the lock, so that the
  // threads write their blocks at once.
  void MadeInPlace(int y) {
    const std::size_t from = lineBytes_ * static_cast<std::size_t>(y), to = from + lineBytes_;
    std::size_t complete[2];
    int count = 0;
    {
      const std::lock_guard lock(mutex_);
      if (std::exchange(made_[static_cast<std::size_t>(y)], 1) != 0) return;
      for (std::size_t b = from / blockBytes_; b * blockBytes_ < to; ++b) {
        const std::size_t start = b * blockBytes_, end = std::min(start + blockBytes_, bytes_);
        blockMade_[b] += std::min(to, end) - std::max(from, start);
        if (blockMade_[b] == end - start) complete[count++] = b;
      }
    }
    for (int k = 0; k < count; ++k) {
      const std::size_t start = complete[k] * blockBytes_, end = std::min(start + blockBytes_, bytes_);
      file_.WriteAt(start, std::string_view(text_ + start, end - start));
      Release(start, end / PageBytes() * PageBytes());
      const std::lock_guard lock(mutex_);
      ++blocksWritten_;
    }
  }
  void Release(std::size_t from, std::size_t to) {
    if (mapped_ && to > from) ::madvise(text_ + from, to - from, MADV_DONTNEED);
  }

  const std::size_t lineBytes_;
  const int height_;
  const int ringRows_;  // rows of the reused band; 0 when every row has its own place
  const std::size_t bytes_;
  const bool positioned_;         // blocks go to their places in the file
  const std::size_t blockBytes_;  // whole pages, at least one line
  char* text_ = nullptr;
  bool mapped_ = false;
  // Rows made far ahead of those written, one bit a cell; only for a large text not written in place.
  std::uint8_t* packed_ = nullptr;
  std::size_t packedLineBytes_ = 0, packedBytes_ = 0, packedReleased_ = 0;
  int nearRows_ = 0;  // rows from the first not written on that go to their places
  std::mutex mutex_;
  std::vector<std::uint8_t> made_;
  std::vector<std::size_t> blockMade_;  // bytes of each block made
  std::size_t blocksWritten_ = 0;
  int ready_ = 0;    // rows 0..ready_ - 1 are made
  int written_ = 0;  // and rows 0..written_ - 1 went out
  int base_ = 0;     // the row at the start of text_
  std::size_t released_ = 0;
  PendingFile& file_;
};

// The lines of the rows that `decode(start, row)` hands out, made as MatrixFromJpeg makes them. The
// output is opened once the picture's size is known.
template <typename Decode>
bool MatrixFromRows(int threshold, RowObserver& rows, bool inOrder,
                    const std::function<PendingFile&()>& output, const Decode& decode) {
  std::optional<MatrixLines> lines;
  int width = 0;
  const bool made = decode(
      [&](int w, int h) {
        width = w;
        lines.emplace(w, h, inOrder, output());
        rows.Expect(h);
      },
      [&](int y, const std::uint8_t* bgrx) {
        char* line = lines->Line(y);
        if (line == nullptr) return;
        imaging::MatrixLineBGRX(bgrx, width, threshold, line);
        std::memcpy(line + width, MatrixText::kBreak.data(), MatrixText::kBreak.size());
        lines->Made(y, line);
        rows.RowDone();
      });
  if (made && !lines->Complete()) throw std::logic_error("matrix lines missing");
  return made;
}

}  // namespace

bool MatrixFromJpeg(std::span<const std::uint8_t> bytes, int threshold, RowObserver& rows, unsigned threads,
                    const std::function<PendingFile&()>& output) {
  // One thread hands out the rows in order.
  return MatrixFromRows(
      threshold, rows, threads <= 1, output,
      [&](const auto& start, const JpegRowSink& row) { return StreamJpeg(bytes, threads, start, row); });
}

bool MatrixFromJpegFile(int fd, int threshold, RowObserver& rows, unsigned threads,
                        const std::function<PendingFile&()>& output) {
  return MatrixFromRows(
      threshold, rows, threads <= 1, output,
      [&](const auto& start, const JpegRowSink& row) { return StreamJpegFile(fd, threads, start, row); });
}

Bitmap DecodeMatrix(MatrixText text, RowObserver& rows) {
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(text);
  Bitmap picture(size.width, size.height);
  DecodeRows(text, picture.Height(), picture, rows, [](int y) { return y; });
  return picture;
}

void MakeBlackWhite(Bitmap& picture, int threshold, RowObserver& rows) {
  rows.Expect(picture.Height());
  BlackWhiteRows(picture, threshold, rows);
}

void BlackWhiteRows(Bitmap& picture, int threshold, RowObserver& rows) {
  const imaging::BlackWhite convert(picture, threshold);
  for (int y = 0; y < picture.Height(); ++y) {
    convert.Row(picture, y);
    rows.RowDone();
  }
}

ResizePlan PlanResize(const Bitmap& picture, std::optional<std::int64_t> width,
                      std::optional<std::int64_t> height) {
  ResizePlan plan;
  plan.origWidth = Clamp(picture.Width(), kMaxWidth);
  plan.origHeight = Clamp(picture.Height(), kMaxHeight);
  plan.width = width ? Clamp(*width, kMaxWidth) : plan.origWidth;
  plan.height = height ? Clamp(*height, kMaxHeight) : plan.origHeight;
  // The window clamps silently; a command line says what it did instead of what was asked.
  const auto range = [](const char* side, int max) {
    return std::string(side) + "s are " + std::to_string(kMinSide) + " to " + std::to_string(max);
  };
  if (plan.origWidth != picture.Width())
    plan.notes.push_back("the picture's width " + std::to_string(picture.Width()) + " counts as " +
                         std::to_string(plan.origWidth) + " (" + range("width", kMaxWidth) + ")");
  if (plan.origHeight != picture.Height())
    plan.notes.push_back("the picture's height " + std::to_string(picture.Height()) + " counts as " +
                         std::to_string(plan.origHeight) + " (" + range("height", kMaxHeight) + ")");
  if (width && *width != plan.width)
    plan.notes.push_back("--width " + std::to_string(*width) + " is taken as " + std::to_string(plan.width) +
                         " (" + range("width", kMaxWidth) + ")");
  if (height && *height != plan.height)
    plan.notes.push_back("--height " + std::to_string(*height) + " is taken as " +
                         std::to_string(plan.height) + " (" + range("height", kMaxHeight) + ")");
  // A field left with an out-of-range value is set to its bound, and the link runs once more with it, so
  // the other side always follows the clamped value.
  std::int64_t followed = 0;
  const char* bound = nullptr;
  if (width && !height) {
    followed = imaging::ProportionalSide(plan.width, plan.origWidth, plan.origHeight);
    plan.height = Clamp(followed, kMaxHeight);
    if (followed != plan.height) bound = "height";
  } else if (height && !width) {
    followed = imaging::ProportionalSide(plan.height, plan.origHeight, plan.origWidth);
    plan.width = Clamp(followed, kMaxWidth);
    if (followed != plan.width) bound = "width";
  }
  if (bound)
    plan.notes.push_back(std::to_string(plan.width) + " x " + std::to_string(plan.height) +
                         " does not keep the proportions of " + std::to_string(plan.origWidth) + " x " +
                         std::to_string(plan.origHeight) + ": the " + bound + " would be " +
                         std::to_string(followed) + " (" +
                         range(bound, bound[0] == 'w' ? kMaxWidth : kMaxHeight) + ")");
  return plan;
}

Bitmap Resize(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows) {
  const Bitmap source = picture;  // the scratch copy; shares pixels until the destination changes
  Bitmap dest = picture;
  dest.SetSize(plan.width, plan.height);
  dest.FillWhite();
  imaging::Resample(
      source, dest, plan.origWidth, plan.origHeight, blur, [&](int count) { rows.Expect(count); },
      [&] { rows.RowDone(); });
  return dest;
}

bool ResizeToBitmap(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows,
                    const ByteSink& write) {
  // An enlargement's blocks reach rows beyond their own: it needs the whole result.
  if (!imaging::IsReduction(plan.width, plan.height, plan.origWidth, plan.origHeight)) return false;
  const int step = imaging::ReductionStep(plan.width, plan.origWidth);
  const auto band = [&](int rowCount) {
    return Bitmap(plan.width, rowCount, picture.Format(), picture.ColorTable(), picture.Masks());
  };
  const std::size_t stride = band(1).Stride();
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(kWriteBandBytes / stride, 1, plan.height));
  Bitmap rowsOut = band(bandRows);
  write(BmpHeaders(rowsOut, static_cast<std::size_t>(plan.height)));
  rows.Expect(plan.height);
  // Each result row depends on its source rows alone, so they are made from the bottom up, as the file
  // holds them.
  for (int bottom = plan.height; bottom > 0;) {
    const int count = std::min(bandRows, bottom);
    const int top = bottom - count;
    if (count != rowsOut.Height()) rowsOut = band(count);
    imaging::ReduceRows(picture, rowsOut, top, step, blur, [&] { rows.RowDone(); });
    WriteBmpRows(rowsOut, write);
    bottom = top;
  }
  return true;
}

}  // namespace velmaro::cli
