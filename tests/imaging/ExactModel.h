#pragma once
// An independent model of 80-bit extended arithmetic: exact binary fractions in 128-bit integers, rounded
// to a 64-bit significand (nearest, ties to even) after every step. It uses no floating point at all, so
// the production code's long double results can be checked against it.
#include <cassert>
#include <cmath>
#include <cstdint>

namespace velmaro::test::exact {

using u128 = unsigned __int128;

// (negative ? -1 : 1) * mantissa * 2^exponent; a zero mantissa is zero.
struct Ext {
  bool negative = false;
  u128 mantissa = 0;
  int exponent = 0;
};

inline int BitLength(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64), low = static_cast<std::uint64_t>(v);
  if (high) return 128 - __builtin_clzll(high);
  return low ? 64 - __builtin_clzll(low) : 0;
}

// Rounds (m + f) * 2^e to `bits` significant bits, where 0 < f < 1 exactly when `sticky`. Callers give
// at least bits + 2 bits whenever sticky is set.
inline Ext Round(bool negative, u128 m, int e, bool sticky, int bits = 64) {
  if (m == 0) {
    assert(!sticky);
    return {};
  }
  const int length = BitLength(m);
  if (length <= bits) {
    assert(!sticky);
    return {negative, m, e};
  }
  const int drop = length - bits;
  const u128 rest = m & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  m >>= drop;
  e += drop;
  if (rest > half || (rest == half && (sticky || (m & 1)))) {
    ++m;
    if (BitLength(m) > bits) {
      m >>= 1;
      ++e;
    }
  }
  return {negative, m, e};
}

inline Ext FromInt(std::int64_t v) {
  const bool negative = v < 0;
  const u128 magnitude = negative ? u128(-(static_cast<__int128>(v))) : u128(v);
  return Round(negative, magnitude, 0, false);
}

inline Ext FromDouble(double d) {
  if (d == 0) return {};
  int e = 0;
  const double fraction = std::frexp(std::fabs(d), &e);  // in [0.5, 1)
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  return Round(d < 0, m, e - 53, false);
}

inline Ext Mul(const Ext& a, const Ext& b) {
  if (a.mantissa == 0 || b.mantissa == 0) return {};
  return Round(a.negative != b.negative, a.mantissa * b.mantissa, a.exponent + b.exponent, false);
}

inline Ext Add(const Ext& a, const Ext& b) {
  if (a.mantissa == 0) return b;
  if (b.mantissa == 0) return a;
  const int e = a.exponent < b.exponent ? a.exponent : b.exponent;
  const int da = a.exponent - e, db = b.exponent - e;
  assert(da < 63 && db < 63);  // the sums checked here have close exponents
  const u128 ma = a.mantissa << da, mb = b.mantissa << db;
  if (a.negative == b.negative) return Round(a.negative, ma + mb, e, false);
  if (ma == mb) return {};
  return ma > mb ? Round(a.negative, ma - mb, e, false) : Round(b.negative, mb - ma, e, false);
}

inline Ext Div(const Ext& a, const Ext& b) {
  assert(b.mantissa != 0);
  if (a.mantissa == 0) return {};
  // A quotient of at least 66 bits, and the remainder as the sticky bit.
  if (BitLength(b.mantissa) <= 61) {
    const int shift = 127 - BitLength(a.mantissa);
    const u128 n = a.mantissa << shift;
    return Round(a.negative != b.negative, n / b.mantissa, a.exponent - b.exponent - shift,
                 n % b.mantissa != 0);
  }
  // Wide divisors: long division, one quotient bit at a time.
  u128 q = a.mantissa / b.mantissa, r = a.mantissa % b.mantissa;
  int shift = 0;
  while (BitLength(q) < 66) {
    r <<= 1;
    q <<= 1;
    if (r >= b.mantissa) {
      q |= 1;
      r -= b.mantissa;
    }
    ++shift;
  }
  return Round(a.negative != b.negative, q, a.exponent - b.exponent - shift, r != 0);
}

inline Ext Ratio(std::int64_t numerator, std::int64_t denominator) {
  return Div(FromInt(numerator), FromInt(denominator));
}

// Truncation toward zero; the values checked here fit in 64 bits.
inline std::int64_t Trunc(const Ext& v) {
  if (v.mantissa == 0) return 0;
  u128 magnitude;
  if (v.exponent >= 0) {
    assert(BitLength(v.mantissa) + v.exponent < 127);
    magnitude = v.mantissa << v.exponent;
  } else {
    magnitude = -v.exponent >= 127 ? 0 : v.mantissa >> -v.exponent;
  }
  const auto m = static_cast<std::int64_t>(magnitude);
  return v.negative ? -m : m;
}

// Nearest integer, halves to even; for non-negative values.
inline std::int64_t RoundHalfEven(const Ext& v) {
  assert(!v.negative);
  if (v.mantissa == 0 || v.exponent >= 0) return Trunc(v);
  const int k = -v.exponent;
  const u128 whole = v.mantissa >> k;
  const u128 rest = v.mantissa - (whole << k);
  const u128 half = u128{1} << (k - 1);
  const bool up = rest > half || (rest == half && (whole & 1));
  return static_cast<std::int64_t>(whole + (up ? 1 : 0));
}

// The value rounded once more to a 53-bit significand, as a double.
inline double ToDouble(const Ext& v) {
  const Ext d = Round(v.negative, v.mantissa, v.exponent, false, 53);
  const double magnitude =
      std::ldexp(static_cast<double>(static_cast<std::uint64_t>(d.mantissa)), d.exponent);
  return v.negative ? -magnitude : magnitude;
}

}  // namespace velmaro::test::exact
