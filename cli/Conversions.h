#pragma once
// Whole-picture conversions as the window commands run them, without the window: each is the command's
// loop over the row functions of imaging/, in the same order, with no pump in between.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bitmap.h"
#include "files/Files.h"
#include "files/MatrixText.h"
#include "imaging/MatrixRows.h"

namespace velmaro::cli {

// Told how many rows a conversion does, then of each row done; RowDone may throw to stop the work.
class RowObserver {
 public:
  virtual ~RowObserver() = default;
  virtual void Expect(std::int64_t rows) = 0;
  virtual void RowDone() = 0;
};

// "Создать": one MatrixRow per picture row, appended as a line in row order.
MatrixText MakeMatrix(const Bitmap& picture, int threshold, RowObserver& rows);
// The same text handed to `write` in order, a band of whole lines at a time, for outputs that need not
// hold it whole (standard output, a pipe).
void StreamMatrix(const Bitmap& picture, int threshold, RowObserver& rows,
                  const std::function<void(std::string_view)>& write);

// "Открыть" and "Создать" in one pass for JPEG bytes that decode to 24 bits: each row's line is made as
// the decoding threads hand the row out, and no picture is kept. The text, MakeMatrix's for the opened
// picture, goes to the file `output` gives (opened once the picture's size is known): where it takes
// positioned writes, each block of lines to its place as soon as they are made; elsewhere in order, a
// band of whole lines at a time as soon as every row before it is made. Only the lines not written yet
// are held. RowDone is called from those threads, possibly at once. False, with nothing done and no
// output opened, for bytes that decode to 8 bits (greyscale), which take the picture's way.
bool MatrixFromJpeg(std::span<const std::uint8_t> bytes, int threshold, RowObserver& rows, unsigned threads,
                    const std::function<PendingFile&()>& output);
// The same from an open regular file, which each decoding thread reads a piece at a time (see
// StreamJpegFile).
bool MatrixFromJpegFile(int fd, int threshold, RowObserver& rows, unsigned threads,
                        const std::function<PendingFile&()>& output);

// "Раскодить" into an empty working picture: a fresh white 24-bit picture of the computed size, each row
// decoded from the first line of the text, which is then deleted. A cell that is not a digit throws
// imaging::DecodeCellError.
Bitmap DecodeMatrix(MatrixText text, RowObserver& rows);

// "Сделать чёрно/белым", in place.
void MakeBlackWhite(Bitmap& picture, int threshold, RowObserver& rows);
// The same for a band of a picture whose rows were expected already.
void BlackWhiteRows(Bitmap& band, int threshold, RowObserver& rows);

// The size fields' ranges.
inline constexpr int kMinSide = 1;
inline constexpr int kMaxWidth = 16000;
inline constexpr int kMaxHeight = 9000;

struct ResizePlan {
  int origWidth, origHeight;       // the picture's size brought into the fields' ranges
  int width, height;               // the size asked for, in the same ranges
  std::vector<std::string> notes;  // the values a range changed, for the user
  bool Unchanged() const { return width == origWidth && height == origHeight; }
};

// The fields as "Применить" finds them: opened on the picture's size, then the given sides typed in.
// With one side given the other follows the proportional link from the picture's size; with none,
// nothing changes.
ResizePlan PlanResize(const Bitmap& picture, std::optional<std::int64_t> width,
                      std::optional<std::int64_t> height);

// "Применить" for a plan that changes the size: the destination is the picture at the new size in its own
// pixel format, white, filled from a copy of the original by the reduction or the enlargement.
Bitmap Resize(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows);
// The same result as a bitmap file handed to `write` a band of rows at a time, never held whole. False,
// with nothing written, for an enlargement.
bool ResizeToBitmap(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows,
                    const ByteSink& write);

}  // namespace velmaro::cli
