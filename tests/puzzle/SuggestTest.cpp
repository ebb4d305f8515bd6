/*
 * Tests the search for the threshold that turns a picture into the best puzzle. Suggest gets a
 * maker, a function from threshold to Grid: here a lookup table of tiny matrices with known
 * verdicts, or a synthetic noisy picture. It returns one row for each threshold and a choice.
 * CountFixes then needs the same maker and that finished result to fill in the repair counts, and
 * FormatSuggestTable prints what the rows hold at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>

#include "core/Errors.h"
#include "puzzle/Repair.h"
#include "puzzle/Suggest.h"

namespace velmaro::puzzle {
namespace {

const Grid kGood = Grid::FromRows({"11", "01"});                  // unique, line-solvable
const Grid kGoodToo = Grid::FromRows({"10", "11"});               // unique, line-solvable
const Grid kDiagonal = Grid::FromRows({"10", "01"});              // two solutions, one given
const Grid kOtherDiagonal = Grid::FromRows({"01", "10"});         // the same puzzle, another grid
const Grid kPermutation = Grid::FromRows({"100", "010", "001"});  // six solutions, two givens
const Grid kCorner = Grid::FromRows({"11", "10"});                // good; 3 cells from kDiagonal
const Grid kDense = Grid::FromRows({"111", "111", "110"});        // good, but 89 % filled
const Grid kBlank = Grid::FromRows({"00", "00"});
const Grid kFull = Grid::FromRows({"11", "11"});

// Thresholds not listed get `rest`.
GridMaker Table(std::map<int, Grid> grids, Grid rest) {
  // The closure owns the map and the fallback, so it can outlive the arguments of Table, and each
  // call hands out a copy of a grid.
  return [grids = std::move(grids), rest = std::move(rest)](int t) {
    const auto found = grids.find(t);
    return found == grids.end() ? rest : found->second;
  };
}

SuggestOptions Range(int from, int to) {
  SuggestOptions options;
  options.from = from;
  options.to = to;
  options.timeout = std::chrono::seconds(60);
  return options;
}

TEST(Suggest, ChoosesTheGoodThresholdNearestTheDefault) {
  struct Case {
    const char* what;
    GridMaker make;
    int from, to;
    int chosen;
  };
  // The choices follow from a default threshold of 127. In the first case 125 and 129 both lie 2
  // away and both grids differ from kDiagonal in one cell, so the lower number decides. In the
  // sixth, 140 is 13 away and 125 is 2 away, yet kGood wins with one moved cell against three. A
  // choice of 0 means that no threshold qualified.
  const Case cases[] = {
      {"two as near: the lower", Table({{125, kGood}, {129, kGoodToo}}, kDiagonal), 120, 134, 125},
      {"good beats fewer givens", Table({{127, kDiagonal}, {1, kGood}}, kPermutation), 1, 200, 1},
      {"no good one: fewest givens, then nearest",
       Table({{100, kPermutation}, {110, kDiagonal}, {140, kOtherDiagonal}}, kPermutation), 100, 150, 140},
      {"blank and full are no picture", Table({{127, kBlank}, {128, kFull}, {1, kDiagonal}}, kPermutation), 1,
       200, 1},
      {"nothing qualifies", Table({}, kBlank), 1, 255, 0},
      // The default threshold gives kDiagonal: kGood moves one cell of it, kCorner three.
      {"fewest cells moved before nearest", Table({{125, kCorner}, {140, kGood}}, kDiagonal), 120, 145, 140},
      {"filled over 80 %: no picture puzzle", Table({{127, kDense}, {100, kGood}}, kDiagonal), 90, 130, 100},
  };
  for (const Case& c : cases) {
    const Suggestion s = Suggest(c.make, Range(c.from, c.to));
    EXPECT_EQ(s.chosen, c.chosen) << c.what;
    EXPECT_EQ(s.rows.size(), static_cast<std::size_t>(c.to - c.from + 1));
  }
}

TEST(Suggest, TellsItsProgressAndStopsWhenCancelled) {
  SuggestOptions options = Range(1, 10);
  std::vector<int> done;
  options.threads = 3;
  // The vector is filled without a lock although three threads are asked for, so progress calls
  // must not overlap, and their counts must not fall.
  options.progress = [&](int count, int total) {
    EXPECT_EQ(total, 10);
    done.push_back(count);
  };
  Suggestion s = Suggest(Table({{3, kGood}, {5, kGood}}, kDiagonal), options);
  EXPECT_FALSE(s.cancelled);
  ASSERT_FALSE(done.empty());
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), 10) << "every threshold, shared checks counted for each";

  // The flag is set before Suggest starts, so no row is decided and 0 is chosen although 3 would
  // give kGood. The options hold a pointer to the flag, which therefore has to outlive the call.
  const std::atomic<bool> cancel{true};
  options.cancel = &cancel;
  s = Suggest(Table({{3, kGood}}, kDiagonal), options);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.chosen, 0);
  ASSERT_EQ(s.rows.size(), 10u);
  for (const SuggestRow& row : s.rows) {
    EXPECT_EQ(row.verdict, Verdict::kUndecided);
    EXPECT_EQ(row.undecidedReason, UndecidedReason::kCancelled);
  }
  EXPECT_EQ(s.rows[9].threshold, 10);
}

TEST(Suggest, RowsShareTheCheckOfIdenticalMatrices) {
  const Suggestion s = Suggest(Table({{3, kGood}, {5, kGood}}, kDiagonal), Range(1, 6));
  ASSERT_EQ(s.rows.size(), 6u);
  // sameAs names the lowest threshold with the same matrix, and a row without an earlier twin
  // names itself: kGood first appears at 3, so threshold 5 refers to 3.
  const int sameAs[] = {1, 1, 3, 1, 3, 1};
  for (std::size_t i = 0; i < 6; ++i) {
    const SuggestRow& row = s.rows[i];
    EXPECT_EQ(row.threshold, static_cast<int>(i) + 1);
    EXPECT_EQ(row.sameAs, sameAs[i]);
    const bool good = row.sameAs == 3;
    EXPECT_EQ(row.verdict, good ? Verdict::kUniqueLineSolvable : Verdict::kSeveral);
    EXPECT_EQ(row.givens, good ? 0 : 1);
    EXPECT_DOUBLE_EQ(row.filledShare, good ? 0.75 : 0.5);
  }
  EXPECT_EQ(s.chosen, 5);  // nearer the default than 3
  // Compared character by character, so column widths matter too. kGood differs from kDiagonal in
  // one cell, hence the 1 under moved; fix shows a dash as CountFixes has not run.
  EXPECT_EQ(FormatSuggestTable(Suggest(Table({{2, kGood}}, kDiagonal), Range(1, 2))),
            "threshold  filled  verdict                         givens   moved     fix\n"
            "        1   50.0%  several solutions                    1       0       -\n"
            "        2   75.0%  unique, line-solvable                0       1       -\n"
            "suggested threshold: 2\n");
  const std::string none = FormatSuggestTable(Suggest(Table({}, kBlank), Range(1, 1)));
  EXPECT_TRUE(
      none.ends_with("\n        1    0.0%  unique, line-solvable                0       0       -\nsuggested "
                     "threshold: none\n"))
      << none;
}

TEST(Suggest, CountsTheChangesFixNeedsForEachPictureMatrix) {
  // Two cells of 25: too blank for a picture puzzle, so its repair is not counted.
  const Grid sparse = Grid::FromRows({"10000", "01000", "00000", "00000", "00000"});
  const Grid identity = Grid::FromRows({"10000", "01000", "00100", "00010", "00001"});
  const GridMaker make = Table({{3, kGood}, {5, kDiagonal}, {6, kDiagonal}, {7, identity}}, sparse);
  Suggestion s = Suggest(make, Range(1, 7));
  std::vector<int> told(7, 0);
  // The callback receives the index of a row, not its threshold. It is called once for a row that
  // gets a count and not at all for one that stays unknown.
  CountFixes(make, {}, s, {}, [&](std::size_t row) { ++told[row]; });
  // kDiagonal needs one cell; the row that shares its matrix shares the count.
  const int needs = static_cast<int>(Repair(identity).changes.size());
  // With fewer than 3 changes needed, the budget of 2 further down would not run out.
  ASSERT_GE(needs, 3);
  const int expected[] = {kFixUnknown, kFixUnknown, 0, kFixUnknown, 1, 1, needs};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE("threshold " + std::to_string(i + 1));
    EXPECT_EQ(s.rows[i].fixChanges, expected[i]);
    EXPECT_FALSE(s.rows[i].fixMore);
    EXPECT_EQ(told[i], expected[i] == kFixUnknown ? 0 : 1);
  }
  const std::string table = FormatSuggestTable(s);
  EXPECT_NE(table.find("\n        5   50.0%  several solutions                    1       0       1\n"),
            std::string::npos)
      << table;
  const std::string first =
      table.substr(table.find('\n') + 1, table.find('\n', table.find('\n') + 1) - table.find('\n') - 1);
  EXPECT_TRUE(first.starts_with("        1    8.0%") && first.ends_with("       0       -")) << first;

  // A budget that runs out after some changes: more are needed than were made.
  FixCountOptions two;
  two.maxChanges = 2;
  // Counting again on the same Suggestion replaces the earlier numbers. Index 4 needs one change
  // and fits the budget; index 6 needs more than two, so it is marked fixMore and printed with a
  // leading ">".
  CountFixes(make, {}, s, two);
  EXPECT_EQ(FixChangesText(s.rows[4], "-"), "1");
  EXPECT_TRUE(s.rows[6].fixMore);
  EXPECT_GE(s.rows[6].fixChanges, 1);
  EXPECT_EQ(FixChangesText(s.rows[6], "-"), ">" + std::to_string(s.rows[6].fixChanges));

  // Cancelled: only what needs no repair is counted.
  const std::atomic<bool> cancelled{true};
  FixCountOptions stop;
  stop.cancel = &cancelled;
  CountFixes(make, {}, s, stop);
  EXPECT_EQ(s.rows[2].fixChanges, 0);
  // The 1 counted earlier is gone: a cancelled run leaves this row unknown instead of keeping an
  // old count.
  EXPECT_EQ(s.rows[4].fixChanges, kFixUnknown);
}

// A grey picture with texture, as the matrices of a small photo look at each threshold.
GridMaker NoisyPicture(int width, int height) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 30.0);
  std::vector<int> grey(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Brightness climbs from 30 at the left edge to 230 at the right, with noise on top. The
      // width has to be at least 2, as the divisor is width - 1.
      const double v = 30.0 + 200.0 * x / (width - 1) + noise(rng);
      grey[static_cast<std::size_t>(y) * width + x] = std::clamp(static_cast<int>(v), 0, 255);
    }
  }
  return [grey, width, height](int t) {
    Grid grid(width, height);
    // A cell is filled where its grey value is at most t, so a higher threshold adds cells and
    // never removes one; at 255 the grid is full.
    for (std::size_t i = 0; i < grey.size(); ++i) grid.cells[i] = grey[i] <= t;
    return grid;
  };
}

TEST(Suggest, SameResultWhateverTheThreadCount) {
  const GridMaker make = NoisyPicture(24, 16);
  SuggestOptions one = Range(1, 255);
  one.threads = 1;
  SuggestOptions many = one;
  many.threads = 5;
  const Suggestion a = Suggest(make, one);
  const Suggestion b = Suggest(make, many);
  ASSERT_EQ(a.rows.size(), b.rows.size());
  std::map<Verdict, int> seen;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    SCOPED_TRACE(a.rows[i].threshold);
    EXPECT_EQ(a.rows[i].verdict, b.rows[i].verdict);
    EXPECT_EQ(a.rows[i].givens, b.rows[i].givens);
    EXPECT_EQ(a.rows[i].sameAs, b.rows[i].sameAs);
    EXPECT_EQ(a.rows[i].filledShare, b.rows[i].filledShare);
    EXPECT_GE(a.rows[i].givens, 0);
    ++seen[a.rows[i].verdict];
  }
  EXPECT_EQ(a.chosen, b.chosen);
  // If the picture gave just one kind of verdict, equal rows would prove little about the threads.
  EXPECT_GT(seen[Verdict::kSeveral], 0);
  EXPECT_GT(seen[Verdict::kUniqueLineSolvable], 0);
}

TEST(Suggest, PassesOnTheFirstFailure) {
  const GridMaker failing = [](int t) -> Grid {
    if (t >= 50) throw Error("picture failed at " + std::to_string(t));
    return kDiagonal;
  };
  SuggestOptions options = Range(1, 255);
  // With one thread 50 is the first threshold to fail, and its message must arrive unchanged. With
  // four, timing decides which failure comes first, so just the type is checked.
  options.threads = 1;
  try {
    Suggest(failing, options);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "picture failed at 50");
  }
  options.threads = 4;
  EXPECT_THROW(Suggest(failing, options), Error);
  EXPECT_THROW(Suggest(failing, Range(10, 9)), Error);
}

}  // namespace
}  // namespace velmaro::puzzle
