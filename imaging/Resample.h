#pragma once
// The arithmetic of reducing (box blur) and enlarging pictures, and the proportional width/height link.
#include <cstdint>
#include <functional>

#include "core/Bitmap.h"

namespace velmaro::imaging {

// Step a of a reduction: trunc(100 / ((newWidth * 100) / origWidth)), both divisions in extended precision.
// Where origWidth is an exact multiple k of newWidth this can be k - 1 (42 -> 2 gives 20).
int ReductionStep(int newWidth, int origWidth);
// Scale h of an enlargement: newWidth / origWidth in extended precision, then rounded to double.
double EnlargementScale(int newWidth, int origWidth);
// Whether the new size takes the reduction: both sides shrink. Anything else takes the enlargement.
bool IsReduction(int newWidth, int newHeight, int origWidth, int origHeight);

// The proportional link: v*100 (64-bit, no overflow), / thisOrig, * otherOrig, / 100, each step extended
// precision round-to-nearest-even, truncated toward zero. Not clamped: the caller's field clamps.
std::int64_t ProportionalSide(std::int64_t typedValue, int thisOrig, int otherOrig);

// One destination row y of the box-blur reduction (source = scratch picture, dest = working picture, already
// W x H and white): n = blur level 2..4, samples outside the source count as 255, means round half to even.
void ReduceRow(const Bitmap& source, Bitmap& dest, int y, int step, int blur);
// The same row y written into row `bandRow` of `band`, a picture of the destination's width holding part
// of its rows.
void ReduceRowInto(const Bitmap& source, Bitmap& band, int bandRow, int y, int step, int blur);
// The reduction's loop: destination rows firstRow to firstRow + band.Height() - 1 written into `band` in
// order (the whole destination when firstRow is 0 and band is it), `rowDone` after each; it may throw.
void ReduceRows(const Bitmap& source, Bitmap& band, int firstRow, int step, int blur,
                const std::function<void()>& rowDone);
// The 4x4 blocks of source row y written into dest at X = trunc(x*h + i), Y = trunc(y*h + j) (extended);
// a later block replaces an earlier one, so calling it for rows 0..SH-1 in order gives the picture that
// writing every block pixel by pixel gives. Columns that no block covers keep what dest holds.
void EnlargeRow(const Bitmap& source, Bitmap& dest, int y, double scale);

// "Применить"'s work on `dest` (the new size, white) from `source`, whose size the fields opened with is
// origWidth x origHeight: when both sides shrink, the box-blurred reduction row by row over dest; otherwise
// the enlargement row by row over source. `start` is told how many rows that is, then `rowDone` runs after
// each one (the window pumps there); either may throw to stop.
void Resample(const Bitmap& source, Bitmap& dest, int origWidth, int origHeight, int blur,
              const std::function<void(int rows)>& start, const std::function<void()>& rowDone);

}  // namespace velmaro::imaging
