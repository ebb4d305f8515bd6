/*
 * Checks the number work behind resizing: the sampling step, the enlargement scale, the choice
 * between reducing and enlarging, and the side that keeps the proportions. Results depend on
 * rounding after each extended-precision step, so they can be one below the exact quotient. The
 * Model functions repeat the same steps in integer arithmetic from ExactModel.h, and the
 * production functions must agree with them over large ranges. Hand-worked cases stand beside
 * these sweeps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "imaging/Resample.h"
#include "tests/imaging/ExactModel.h"

namespace velmaro::imaging {
namespace {

namespace exact = velmaro::test::exact;

// The new side as a percentage of the original, rounded once to 64 significant bits. The product
// is formed in 64 bits before the division.
exact::Ext ModelPercent(int newSide, int origSide) {
  return exact::Ratio(std::int64_t{newSide} * 100, origSide);
}

// Dividing 100 by the rounded percentage rounds a second time. For 2 of 42 the percentage is
// rounded slightly up, so the quotient lands just below 21 and truncates to 20.
std::int64_t ModelStep(int newWidth, int origWidth) {
  return exact::Trunc(exact::Div(exact::FromInt(100), ModelPercent(newWidth, origWidth)));
}

// The order of the steps is part of the result, as each one rounds. For 570 with both sides 1563,
// 57000 / 1563 x 1563 comes back slightly under 57000, so the final truncation gives 569. The
// product v x 100 must fit in 64 bits, which rules out the extreme values tested below.
std::int64_t ModelLink(std::int64_t v, int thisOrig, int otherOrig) {
  exact::Ext x = exact::Div(exact::FromInt(v * 100), exact::FromInt(thisOrig));
  x = exact::Mul(x, exact::FromInt(otherOrig));
  return exact::Trunc(exact::Div(x, exact::FromInt(100)));
}

TEST(ReductionStep, WorkedCases) {
  EXPECT_EQ(ReductionStep(320, 640), 2);
  EXPECT_EQ(ReductionStep(400, 640), 1);  // 1.6 truncated
  EXPECT_EQ(ReductionStep(2, 42), 20);    // not 21
  EXPECT_EQ(ReductionStep(2000, 4000), 2);
  // Exact multiples k of W whose two roundings leave 100 / (100 / k) just below k, below 128.
  for (int k = 1; k < 128; ++k) {
    const bool below = k == 21 || k == 42 || k == 84 || k == 93 || k == 127;
    EXPECT_EQ(ReductionStep(1, k), below ? k - 1 : k) << k;
  }
}

TEST(ReductionStep, MatchesExactModelForAllSidesUpTo2000) {
  // Every difference is counted, but the short-circuit condition prints just the first five, which
  // keeps a broken run readable.
  int mismatches = 0;
  for (int orig = 1; orig <= 2000; ++orig)
    for (int w = 1; w <= 2000; ++w)
      if (ReductionStep(w, orig) != ModelStep(w, orig) && ++mismatches <= 5)
        ADD_FAILURE() << w << " of " << orig << ": " << ReductionStep(w, orig) << " vs "
                      << ModelStep(w, orig);
  EXPECT_EQ(mismatches, 0);
}

TEST(EnlargementScale, MatchesExactModelAndWorkedCases) {
  EXPECT_EQ(EnlargementScale(200, 100), 2.0);
  EXPECT_EQ(EnlargementScale(450, 100), 4.5);
  EXPECT_EQ(EnlargementScale(500, 1000), 0.5);
  EXPECT_LT(EnlargementScale(400, 300), 4.0 / 3.0 + 1e-12);
  // The scale is a double slightly below 4/3, so in extended precision 3 times it stays under 4
  // and truncates to 3. In double precision the product would round up to 4 and move the column.
  EXPECT_EQ(static_cast<int>(3 * static_cast<long double>(EnlargementScale(400, 300))), 3);
  int mismatches = 0;
  for (int orig = 1; orig <= 2000; ++orig) {
    for (int w = 1; w <= 2000; ++w) {
      // The second rounding, from 64 to 53 significant bits, is modelled too, because rounding
      // twice can differ from rounding the exact ratio once.
      const double model = exact::ToDouble(exact::Div(ModelPercent(w, orig), exact::FromInt(100)));
      const double got = EnlargementScale(w, orig);
      // Compares bit patterns, so even a difference in the last place counts.
      if (std::memcmp(&got, &model, sizeof got) != 0 && ++mismatches <= 5)
        ADD_FAILURE() << w << " of " << orig << ": " << got << " vs " << model;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Arguments are the new width and height, then the original ones. An unchanged side is enough to
// say no, so a picture one pixel high or wide is never a reduction: its short side cannot get
// smaller.
TEST(IsReduction, BothSidesMustShrink) {
  EXPECT_TRUE(IsReduction(320, 240, 640, 480));
  EXPECT_FALSE(IsReduction(640, 240, 640, 480));
  EXPECT_FALSE(IsReduction(500, 1, 1000, 1));
  EXPECT_FALSE(IsReduction(1, 500, 1, 1000));
  EXPECT_FALSE(IsReduction(800, 600, 640, 480));
  EXPECT_TRUE(IsReduction(15999, 8999, 16000, 9000));
}

TEST(ProportionalSide, WorkedCases) {
  EXPECT_EQ(ProportionalSide(570, 1563, 1563), 569);
  EXPECT_EQ(ProportionalSide(320, 640, 480), 240);
  EXPECT_EQ(ProportionalSide(120, 480, 640), 160);
  EXPECT_EQ(ProportionalSide(640, 640, 480), 480);
  // The exact value is 0.75, so a side can come out as 0.
  EXPECT_EQ(ProportionalSide(1, 640, 480), 0);
  EXPECT_EQ(ProportionalSide(-5, 640, 480), -3);  // truncated toward zero, not down
  EXPECT_EQ(ProportionalSide(20000, 640, 480), 15000);
}

TEST(ProportionalSide, WideTypedValuesDoNotOverflow) {
  // v x 100 leaves 32 bits here; the 64-bit product keeps it exact.
  EXPECT_EQ(ProportionalSide(21474837, 640, 480), ModelLink(21474837, 640, 480));
  // Below, 2147483647 / 16000 is 134217.7, truncated to 134217.
  EXPECT_EQ(ProportionalSide(-2147483648LL, 1, 9000), -2147483648LL * 9000);
  EXPECT_EQ(ProportionalSide(2147483647LL, 16000, 1), 134217);
  // Far outside anything a field can hold: saturated, never undefined.
  EXPECT_EQ(ProportionalSide(std::numeric_limits<std::int64_t>::max(), 1, 16000),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ProportionalSide(std::numeric_limits<std::int64_t>::min(), 1, 16000),
            std::numeric_limits<std::int64_t>::min());
  // An original side of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(ProportionalSide(5, 0, 100), 0);
}

TEST(ProportionalSide, MatchesExactModelOnRandomInputs) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<std::int64_t> typed(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
  std::uniform_int_distribution<std::int64_t> small(-100, 20000);
  std::uniform_int_distribution<int> width(1, 16000), height(1, 9000);
  int mismatches = 0;
  for (int i = 0; i < 4000000; ++i) {
    // Odd rounds draw from the full 32-bit range, even ones from sizes near real pictures. The
    // second bit of i swaps the sides, so each range meets both orientations.
    const std::int64_t v = (i & 1) ? typed(random) : small(random);
    int thisOrig = width(random), otherOrig = height(random);
    if (i & 2) std::swap(thisOrig, otherOrig);
    const std::int64_t got = ProportionalSide(v, thisOrig, otherOrig),
                       model = ModelLink(v, thisOrig, otherOrig);
    if (got != model && ++mismatches <= 5)
      ADD_FAILURE() << v << " " << thisOrig << " " << otherOrig << ": " << got << " vs " << model;
  }
  EXPECT_EQ(mismatches, 0);
}

// Square pictures are where the extended steps lose one: every v of every side up to 2000.
TEST(ProportionalSide, MatchesExactModelOnSquarePictures) {
  int mismatches = 0, belowExact = 0;
  for (int side = 1; side <= 2000; ++side)
    for (int v = 1; v <= 2000; ++v) {
      const std::int64_t got = ProportionalSide(v, side, side);
      if (got != ModelLink(v, side, side)) ++mismatches;
      // With equal sides the exact answer is v itself, so v - 1 marks a value lost to rounding,
      // such as 570 at side 1563. At least one must occur, or the sweep would not show that the
      // loss is reproduced.
      if (got == v - 1) ++belowExact;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(belowExact, 0);
}

}  // namespace
}  // namespace velmaro::imaging
