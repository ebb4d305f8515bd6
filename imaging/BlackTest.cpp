#include "imaging/BlackTest.h"

#include <limits>

namespace velmaro::imaging {

static_assert(std::numeric_limits<long double>::digits == 64, "the grey levels need x87 80-bit long double");

namespace {

// Only colours whose exact sum is an integer plus one half come here; for them the last bits of the
// extended sum decide the grey level.
int ExtendedLuminance(int red, int green, int blue) {
  const long double p = static_cast<long double>(red) * 0.3L;
  const long double q = static_cast<long double>(green) * 0.59L;
  const long double s = q + p;
  const long double u = static_cast<long double>(blue) * 0.11L;
  const long double t = u + s;
  const int whole = static_cast<int>(t);                             // t >= 0, so this is the floor
  const long double fraction = t - static_cast<long double>(whole);  // exact
  if (fraction > 0.5L) return whole + 1;
  if (fraction < 0.5L) return whole;
  return whole + (whole & 1);
}

}  // namespace

int Luminance(TColor color) {
  const int red = RedOf(color), green = GreenOf(color), blue = BlueOf(color);
  const int sum = 30 * red + 59 * green + 11 * blue;
  // Away from a halfway point the exact sum is at least 0.01 from it: any precision rounds the same.
  if (sum % 100 != 50) return (sum + 50) / 100;
  return ExtendedLuminance(red, green, blue);
}

bool IsDark(TColor color, int threshold) { return Luminance(color) <= threshold; }

}  // namespace velmaro::imaging
