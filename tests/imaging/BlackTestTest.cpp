#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "imaging/BlackTest.h"
#include "imaging/MatrixRows.h"
#include "tests/imaging/ExactModel.h"

namespace velmaro::imaging {
namespace {

namespace exact = velmaro::test::exact;

struct TellingColour {
  int r, g, b;
  int grey;
};

TEST(BlackTest, TellingColoursHaveTheirGreyLevels) {
  // Halfway sums land exactly on, just above or just below the half in extended precision.
  const TellingColour cases[] = {
      {0, 0, 0, 0},    {255, 255, 255, 255}, {127, 127, 127, 127}, {128, 128, 128, 128},
      {255, 0, 0, 76}, {0, 255, 0, 150},     {0, 0, 255, 28},      {0, 255, 255, 178},
      {5, 0, 0, 2},    {15, 0, 0, 4},        {25, 0, 0, 8},        {0, 5, 5, 3},
      {0, 50, 0, 29},  {16, 37, 17, 29},     {0, 44, 14, 28},      {200, 100, 50, 124},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Luminance(MakeColor(c.r, c.g, c.b)), c.grey) << c.r << "," << c.g << "," << c.b;
  for (int v = 0; v < 256; ++v) EXPECT_EQ(Luminance(MakeColor(v, v, v)), v) << v;
}

TEST(BlackTest, NoColourAndTopByte) {
  EXPECT_EQ(Luminance(kNoColor), 255);
  EXPECT_EQ(Luminance(static_cast<TColor>(0x7F000000) | MakeColor(0, 5, 5)), 3);
  EXPECT_EQ(Luminance(static_cast<TColor>(0x80000000u) | MakeColor(255, 0, 0)), 76);
}

TEST(BlackTest, ThresholdIsInclusive) {
  EXPECT_TRUE(IsDark(MakeColor(127, 127, 127), 127));
  EXPECT_FALSE(IsDark(MakeColor(127, 127, 127), 126));
  EXPECT_FALSE(IsDark(MakeColor(128, 128, 128), 127));
  EXPECT_TRUE(IsDark(kWhite, 255));
  EXPECT_FALSE(IsDark(kWhite, 254));
  EXPECT_TRUE(IsDark(MakeColor(1, 1, 1), 1));
  EXPECT_FALSE(IsDark(MakeColor(2, 2, 2), 1));
}

// Every colour against the exact model, and the row loops' threshold test and the matrix line (its
// vector path included) against IsDark around each colour's own grey level (the only thresholds where
// they could part).
TEST(BlackTest, EveryColourMatchesTheExactModel) {
  const exact::Ext w03 = exact::Ratio(3, 10), w059 = exact::Ratio(59, 100), w011 = exact::Ratio(11, 100);
  std::array<exact::Ext, 256> p, q, u;
  for (int v = 0; v < 256; ++v) {
    p[v] = exact::Mul(exact::FromInt(v), w03);
    q[v] = exact::Mul(exact::FromInt(v), w059);
    u[v] = exact::Mul(exact::FromInt(v), w011);
  }
  int mismatches = 0, halfway = 0, doubleDiffers = 0, ruleMismatches = 0, lineMismatches = 0;
  // The row's 256 colours after `lead` copies of its first, so that every colour meets every position
  // of a vector step and of the scalar tail.
  constexpr int kMaxLead = 40;
  std::uint8_t bgr[3 * (kMaxLead + 256)];
  std::uint8_t bgrx[4 * (kMaxLead + 256)];
  int models[kMaxLead + 256];
  char line[kMaxLead + 256];
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 256; ++r) {
      const exact::Ext s = exact::Add(q[g], p[r]);
      for (int b = 0; b < 256; ++b) {
        const int model = static_cast<int>(exact::RoundHalfEven(exact::Add(u[b], s)));
        models[kMaxLead + b] = model;
        std::uint8_t* pixel = bgr + 3 * (kMaxLead + b);
        pixel[0] = static_cast<std::uint8_t>(b);
        pixel[1] = static_cast<std::uint8_t>(g);
        pixel[2] = static_cast<std::uint8_t>(r);
        const TColor colour = MakeColor(r, g, b);
        if (Luminance(colour) != model && ++mismatches <= 5)
          ADD_FAILURE() << r << "," << g << "," << b << ": " << Luminance(colour) << " vs " << model;
        for (int t : {model - 1, model, model + 1})
          if (DarkTest(t)(r, g, b) != (model <= t)) ++ruleMismatches;
        if ((30 * r + 59 * g + 11 * b) % 100 == 50) {
          ++halfway;
          const double dp = r * 0.3, dq = g * 0.59, ds = dq + dp, du = b * 0.11, dt = du + ds;
          if (static_cast<int>(std::nearbyint(dt)) != model) ++doubleDiffers;
        }
      }
      const int lead = (g * 7 + r) % (kMaxLead + 1), first = kMaxLead - lead;
      for (int i = first; i < kMaxLead; ++i) {
        std::copy_n(bgr + 3 * kMaxLead, 3, bgr + 3 * i);
        models[i] = models[kMaxLead];
      }
      // The same row with four-byte pixels, their spare byte different at every pixel.
      for (int i = first; i < kMaxLead + 256; ++i) {
        std::copy_n(bgr + 3 * i, 3, bgrx + 4 * i);
        bgrx[4 * i + 3] = static_cast<std::uint8_t>(i * 37 + r);
      }
      for (int t = models[kMaxLead] - 1; t <= models[kMaxLead + 255]; ++t) {
        for (const bool four : {false, true}) {
          if (four)
            MatrixLineBGRX(bgrx + 4 * first, lead + 256, t, line);
          else
            MatrixLineBGR(bgr + 3 * first, lead + 256, t, line);
          for (int i = first; i < kMaxLead + 256; ++i)
            if ((line[i - first] == '1') != (models[i] <= t) && ++lineMismatches <= 5)
              ADD_FAILURE() << (four ? "four-byte " : "") << "line: " << r << "," << g << "," << i - kMaxLead
                            << " at " << t;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(ruleMismatches, 0);
  EXPECT_EQ(lineMismatches, 0);
  // The model's own sanity: the known counts of halfway colours and of those double precision gets wrong.
  EXPECT_EQ(halfway, 167836);
  EXPECT_EQ(doubleDiffers, 23266);
}

TEST(BlackTest, RowRuleAtExtremeThresholds) {
  for (TColor c : {kBlack, kWhite, MakeColor(1, 1, 1), MakeColor(0, 5, 5)}) {
    for (int t : {-1000000, -1, 0, 1, 254, 255, 256, 1000000}) {
      EXPECT_EQ(DarkTest(t)(RedOf(c), GreenOf(c), BlueOf(c)), IsDark(c, t)) << c << " at " << t;
    }
  }
}

}  // namespace
}  // namespace velmaro::imaging
