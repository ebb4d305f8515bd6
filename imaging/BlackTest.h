#pragma once
// The black test shared by matrix creation and black-and-white conversion.
#include <algorithm>

#include "core/Bitmap.h"

namespace velmaro::imaging {

// Grey level 0..255 of a colour: 0.3 r + 0.59 g + 0.11 b computed in 80-bit extended arithmetic (each product
// and sum rounded to a 64-bit significand), then rounded half to even. kNoColor reads as white.
int Luminance(TColor color);
// A dark pixel is one whose grey level does not exceed the threshold.
bool IsDark(TColor color, int threshold);

// The black test for one threshold on raw channels, for the row loops. The exact sum 30r + 59g + 11b
// decides every colour except one lying exactly halfway at this threshold's own boundary, where the
// extended-precision rounding decides.
class DarkTest {
 public:
  explicit DarkTest(int threshold)
      : threshold_(std::clamp(threshold, -1, 256)), boundary_(100 * threshold_ + 50) {}
  bool operator()(int red, int green, int blue) const {
    const int sum = 30 * red + 59 * green + 11 * blue;
    if (sum != boundary_) return sum < boundary_;
    return Luminance(MakeColor(red, green, blue)) <= threshold_;
  }
  // 100 t + 50 for the threshold t brought into -1..256: every sum below it is dark.
  int Boundary() const { return boundary_; }

 private:
  int threshold_;
  int boundary_;
};

}  // namespace velmaro::imaging
