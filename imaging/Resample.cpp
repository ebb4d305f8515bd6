#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmaro::imaging {

static_assert(std::numeric_limits<long double>::digits == 64, "the sizes need x87 80-bit long double");

namespace {

using Extended = long double;

// Truncation toward zero of a finite or infinite value, saturated to the 64-bit range.
std::int64_t TruncSaturated(Extended value) {
  constexpr Extended kLimit = 9223372036854775808.0L;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// (W x 100) / Orig, the quotient the step, the scale and the reduction test share.
Extended Percent(int newSide, int origSide) {
  return static_cast<Extended>(std::int64_t{newSide} * 100) / static_cast<Extended>(origSide);
}

// Per-thread buffers reused from row to row, so that a row call allocates nothing once warmed up; each
// caller names its own buffer.
enum class Slot { kSourceRow, kDestRow, kOutRow, kSums };
template <typename T, Slot slot>
T* Buffer(std::size_t size) {
  thread_local std::vector<T> buffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

}  // namespace

int ReductionStep(int newWidth, int origWidth) {
  if (origWidth == 0) return 0;
  const Extended quotient = Percent(newWidth, origWidth);
  if (quotient == 0) return 0;
  const std::int64_t step = TruncSaturated(100.0L / quotient);
  return static_cast<int>(
      std::clamp<std::int64_t>(step, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double EnlargementScale(int newWidth, int origWidth) {
  if (origWidth == 0) return 0;
  return static_cast<double>(Percent(newWidth, origWidth) / 100.0L);
}

bool IsReduction(int newWidth, int newHeight, int origWidth, int origHeight) {
  if (origWidth <= 0 || origHeight <= 0) return false;
  return Percent(newWidth, origWidth) < 100 && Percent(newHeight, origHeight) < 100;
}

std::int64_t ProportionalSide(std::int64_t typedValue, int thisOrig, int otherOrig) {
  if (thisOrig == 0) return 0;
  // The product is exact in 128 bits; only its conversion may round, and only beyond 2^64.
  const __int128 product = static_cast<__int128>(typedValue) * 100;
  Extended value = static_cast<Extended>(product);
  value = value / static_cast<Extended>(thisOrig);
  value = value * static_cast<Extended>(otherOrig);
  value = value / 100.0L;
  return TruncSaturated(value);
}

namespace {

// Mean of n x n samples for every possible sum, rounded half to even: a lookup instead of a division per
// channel and pixel.
const std::uint8_t* MeanTable(int n) {
  thread_local int tableFor = 0;
  thread_local std::vector<std::uint8_t> table;
  if (tableFor != n) {
    const std::uint32_t area = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    table.resize(255 * area + 1);
    for (std::uint32_t sum = 0; sum < table.size(); ++sum) {
      std::uint32_t mean = sum / area;
      const std::uint32_t twice = 2 * (sum - mean * area);
      if (twice > area || (twice == area && (mean & 1))) ++mean;
      table[sum] = static_cast<std::uint8_t>(mean);
    }
    tableFor = n;
  }
  return table.data();
}

// Sums n neighbouring column sums for every destination pixel; N fixes n at compile time (0: runtime n).
template <int N>
void SumBlocks(const std::uint16_t* columnSums, std::size_t inside, std::int64_t a, int width,
               std::uint16_t outsideColumn, const std::uint8_t* mean, std::uint8_t* out, int runtimeN = N) {
  const int n = N > 0 ? N : runtimeN;
  for (int x = 0; x < width; ++x) {
    const std::int64_t first = a * x;
    std::uint32_t sum0 = 0, sum1 = 0, sum2 = 0;
    if (first + n <= static_cast<std::int64_t>(inside)) {
      const std::uint16_t* block = columnSums + first * 3;
      for (int i = 0; i < n; ++i) {
        sum0 += block[3 * i];
        sum1 += block[3 * i + 1];
        sum2 += block[3 * i + 2];
      }
    } else {
      for (int i = 0; i < n; ++i) {
        const std::int64_t column = first + i;
        const bool in = column < static_cast<std::int64_t>(inside);
        sum0 += in ? columnSums[column * 3] : outsideColumn;
        sum1 += in ? columnSums[column * 3 + 1] : outsideColumn;
        sum2 += in ? columnSums[column * 3 + 2] : outsideColumn;
      }
    }
    out[3 * static_cast<std::size_t>(x)] = mean[sum0];
    out[3 * static_cast<std::size_t>(x) + 1] = mean[sum1];
    out[3 * static_cast<std::size_t>(x) + 2] = mean[sum2];
  }
}

}  // namespace

void ReduceRow(const Bitmap& source, Bitmap& dest, int y, int step, int blur) {
  if (y < 0 || y >= dest.Height()) return;
  ReduceRowInto(source, dest, y, y, step, blur);
}

void ReduceRowInto(const Bitmap& source, Bitmap& band, int bandRow, int y, int step, int blur) {
  const int width = band.Width();
  if (y < 0 || bandRow < 0 || bandRow >= band.Height() || width == 0) return;
  const int n = std::clamp(blur, 1, 255);  // keeps a column's sum of n samples within 16 bits
  const std::int64_t a = std::max(step, 0);
  const int sourceWidth = source.Width(), sourceHeight = source.Height();
  const std::uint16_t outsideColumn = static_cast<std::uint16_t>(255 * n);

  // Vertical sums over the block's n rows, one per source column and channel, for the columns the row's
  // blocks reach inside the source; columns past it are n samples of 255.
  const std::int64_t reach = a * (width - 1) + n;
  const std::size_t inside = static_cast<std::size_t>(std::min<std::int64_t>(reach, sourceWidth));
  std::uint16_t* columnSums = Buffer<std::uint16_t, Slot::kSums>(inside * 3 + 1);
  std::uint8_t* scratch =
      Buffer<std::uint8_t, Slot::kSourceRow>(static_cast<std::size_t>(sourceWidth) * 3 + 1);
  std::fill(columnSums, columnSums + inside * 3, 0);
  const std::int64_t top = a * y;
  for (int j = 0; j < n; ++j) {
    const std::int64_t row = top + j;
    if (row >= sourceHeight) {
      for (std::size_t k = 0; k < inside * 3; ++k) columnSums[k] += 255;
      continue;
    }
    const std::uint8_t* bgr = source.RowBGR(static_cast<int>(row), scratch);
    for (std::size_t k = 0; k < inside * 3; ++k) columnSums[k] += bgr[k];
  }

  // Horizontal sums of n columns, then the mean rounded half to even.
  const std::uint8_t* mean = MeanTable(n);
  std::uint8_t* out = Buffer<std::uint8_t, Slot::kOutRow>(static_cast<std::size_t>(width) * 3 + 1);
  switch (n) {
    case 2:
      SumBlocks<2>(columnSums, inside, a, width, outsideColumn, mean, out);
      break;
    case 3:
      SumBlocks<3>(columnSums, inside, a, width, outsideColumn, mean, out);
      break;
    case 4:
      SumBlocks<4>(columnSums, inside, a, width, outsideColumn, mean, out);
      break;
    default:
      SumBlocks<0>(columnSums, inside, a, width, outsideColumn, mean, out, n);
      break;
  }
  band.WriteRowBGR(bandRow, out);
}

namespace {

// For every destination column, the source column whose block writes it last (-1: none does). Each source
// pixel x covers the columns trunc(x h + i), i = 0..3, in extended precision; blocks are written from left to
// right, so the largest x covering a column wins.
struct ColumnMap {
  int sourceWidth = -1, destWidth = -1;
  double scale = 0;
  bool complete = false;  // every destination column is covered
  std::vector<int> lastSource;
};

const ColumnMap& ColumnsFor(int sourceWidth, int destWidth, double scale) {
  thread_local ColumnMap map;
  if (map.sourceWidth == sourceWidth && map.destWidth == destWidth &&
      std::memcmp(&map.scale, &scale, sizeof scale) == 0)
    return map;
  map.sourceWidth = sourceWidth;
  map.destWidth = destWidth;
  map.scale = scale;
  map.lastSource.assign(static_cast<std::size_t>(destWidth), -1);
  const Extended h = scale;
  const Extended limit = destWidth;
  for (int x = 0; x < sourceWidth; ++x) {
    const Extended start = static_cast<Extended>(x) * h;
    for (int i = 0; i < 4; ++i) {
      const Extended column = start + static_cast<Extended>(i);
      if (!(column >= 0 && column < limit)) continue;  // also refuses NaN
      map.lastSource[static_cast<std::size_t>(column)] = x;
    }
  }
  map.complete = std::find(map.lastSource.begin(), map.lastSource.end(), -1) == map.lastSource.end();
  return map;
}

}  // namespace

void EnlargeRow(const Bitmap& source, Bitmap& dest, int y, double scale) {
  const int destWidth = dest.Width(), destHeight = dest.Height();
  if (y < 0 || y >= source.Height() || destWidth == 0 || destHeight == 0) return;

  // The rows this source row's blocks cover: trunc(y h + j), j = 0..3.
  const Extended h = scale;
  const Extended top = static_cast<Extended>(y) * h;
  int rows[4];
  int rowCount = 0;
  for (int j = 0; j < 4; ++j) {
    const Extended row = top + static_cast<Extended>(j);
    if (!(row >= 0 && row < static_cast<Extended>(destHeight))) continue;
    const int r = static_cast<int>(row);
    if (rowCount == 0 || rows[rowCount - 1] != r) rows[rowCount++] = r;
  }
  if (rowCount == 0) return;

  const ColumnMap& map = ColumnsFor(source.Width(), destWidth, scale);
  std::uint8_t* scratch =
      Buffer<std::uint8_t, Slot::kSourceRow>(static_cast<std::size_t>(source.Width()) * 3 + 1);
  const std::uint8_t* bgr = source.RowBGR(y, scratch);
  const std::size_t rowBytes = static_cast<std::size_t>(destWidth) * 3;
  std::uint8_t* out = Buffer<std::uint8_t, Slot::kOutRow>(rowBytes);
  const int* last = map.lastSource.data();
  auto overlay = [&] {
    for (int x = 0; x < destWidth; ++x) {
      const int from = last[x];
      if (from >= 0)
        std::memcpy(out + 3 * static_cast<std::size_t>(x), bgr + 3 * static_cast<std::size_t>(from), 3);
    }
  };
  if (!map.complete) {
    // Columns that no block covers keep what each row holds.
    std::uint8_t* current = Buffer<std::uint8_t, Slot::kDestRow>(rowBytes);
    for (int k = 0; k < rowCount; ++k) {
      std::memcpy(out, dest.RowBGR(rows[k], current), rowBytes);
      overlay();
      dest.WriteRowBGR(rows[k], out);
    }
    return;
  }
  // Every block of this row covers the same rows and columns, so the covered rows get one content.
  overlay();
  dest.WriteRowBGR(rows[0], out);
  const std::uint8_t* written = dest.MutableScanLine(rows[0]);  // unshared now: later calls do not move it
  for (int k = 1; k < rowCount; ++k) std::memcpy(dest.MutableScanLine(rows[k]), written, dest.Stride());
}

void ReduceRows(const Bitmap& source, Bitmap& band, int firstRow, int step, int blur,
                const std::function<void()>& rowDone) {
  for (int row = 0; row < band.Height(); ++row) {
    ReduceRowInto(source, band, row, firstRow + row, step, blur);
    rowDone();
  }
}

void Resample(const Bitmap& source, Bitmap& dest, int origWidth, int origHeight, int blur,
              const std::function<void(int rows)>& start, const std::function<void()>& rowDone) {
  if (IsReduction(dest.Width(), dest.Height(), origWidth, origHeight)) {
    const int step = ReductionStep(dest.Width(), origWidth);
    if (start) start(dest.Height());
    ReduceRows(source, dest, 0, step, blur, rowDone);
  } else {
    const double scale = EnlargementScale(dest.Width(), origWidth);
    const int rows = source.Height();
    if (start) start(rows);
    for (int y = 0; y < rows; ++y) {
      EnlargeRow(source, dest, y, scale);
      rowDone();
    }
  }
}

}  // namespace velmaro::imaging
