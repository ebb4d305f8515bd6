// Opens arbitrary bytes as a matrix file and decodes it as the decoding command does, row by row,
// consuming the text line by line. The text operations are checked against each other on the way.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/Bitmap.h"
#include "files/MatrixText.h"
#include "imaging/MatrixRows.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaro;
  const std::string normalized = NormalizeMatrixBytes(std::span<const std::uint8_t>(data, size));
  // Every break is CR LF, and no zero byte is left.
  for (std::size_t i = 0; i < normalized.size(); ++i) {
    Check(normalized[i] != '\0');
    if (normalized[i] == '\r') Check(i + 1 < normalized.size() && normalized[i + 1] == '\n');
    if (normalized[i] == '\n') Check(i > 0 && normalized[i - 1] == '\r');
  }
  MatrixText text;
  text.SetText(normalized);
  const MatrixText kept = text;

  const imaging::DecodeSize decodeSize = imaging::ComputeDecodeSize(text);
  Check(decodeSize.width >= 0 && decodeSize.width <= static_cast<int>(MatrixText::kMaxLineRead));
  Check(decodeSize.height >= 0 && decodeSize.height <= text.LineCount() + 1);
  if (std::int64_t{decodeSize.width} * decodeSize.height > (std::int64_t{1} << 22)) return 0;

  Bitmap picture(decodeSize.width, decodeSize.height);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::string first = text.Line(0);
    try {
      imaging::DecodeRow(text, picture, y);
    } catch (const imaging::DecodeCellError& e) {
      // The failing cell is the first non-digit of the first line, or the end of a shorter one.
      Check(e.column >= 0 && e.column < picture.Width());
      Check(static_cast<std::size_t>(e.column) >= first.size() ||
            first[static_cast<std::size_t>(e.column)] < '0' ||
            first[static_cast<std::size_t>(e.column)] > '9');
      break;
    }
    // Counting lines is linear: check it only on short texts, so that long ones stay fast.
    const bool small = text.Text().size() < 4096;
    const int before = small ? text.LineCount() : 0;
    text.DeleteFirstLine();
    if (small) Check(text.LineCount() == (before > 0 ? before - 1 : 0));
  }
  Check(kept.Text() == normalized);
  return 0;
}
