#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "puzzle/Grid.h"
#include "puzzle/LineSolver.h"

namespace velmaro::puzzle {
namespace {

using Line = std::vector<std::uint8_t>;

// Every placement of the runs that fits the known cells, enumerated run by run; a partial placement
// that already contradicts a cell is abandoned.
struct Enumeration {
  const Runs& runs;
  const Line& cells;
  Line allowed;  // union of the values of all fitting placements
  std::vector<int> first, last;
  Line current;
  std::vector<int> starts;

  Enumeration(const Runs& runs, const Line& cells)
      : runs(runs),
        cells(cells),
        allowed(cells.size(), 0),
        first(runs.size(), 1 << 30),
        last(runs.size(), -1),
        current(cells.size(), kEmpty),
        starts(runs.size()) {}

  bool Fits(int from, int to, std::uint8_t value) const {
    for (int p = from; p < to; ++p) {
      if (!(cells[p] & value)) return false;
    }
    return true;
  }
  void Place(std::size_t run, int from) {
    const int n = static_cast<int>(cells.size());
    if (run == runs.size()) {
      if (!Fits(from, n, kEmpty)) return;
      for (int p = 0; p < n; ++p) allowed[p] |= current[p];
      for (std::size_t j = 0; j < runs.size(); ++j) {
        first[j] = std::min(first[j], starts[j]);
        last[j] = std::max(last[j], starts[j]);
      }
      return;
    }
    const int r = runs[run];
    for (int s = from; s + r <= n; ++s) {
      if (!Fits(from, s, kEmpty)) break;  // a gap cell that must be filled
      if (!Fits(s, s + r, kFilled)) continue;
      if (s + r < n && !(cells[s + r] & kEmpty)) continue;
      for (int p = s; p < s + r; ++p) current[p] = kFilled;
      starts[run] = s;
      Place(run + 1, s + r + 1 > n ? n : s + r + 1);
      for (int p = s; p < s + r; ++p) current[p] = kEmpty;
    }
  }
};

struct RandomCase {
  int length;
  double fill;   // share of filled cells in the hidden line the runs come from
  double known;  // share of cells revealed
  double wrong;  // share of revealed cells given the opposite value (contradictions)
  int count;
};

class LineSolverRandom : public testing::TestWithParam<RandomCase> {};

// Lines run on one-word masks, on masks of several words, or on byte tables; each way must agree with
// the enumeration on every cell, and on whether anything fits at all.
TEST_P(LineSolverRandom, AgreesWithEnumeration) {
  const RandomCase c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.length * 1000 + c.count));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  LineSolver solver;
  for (int t = 0; t < c.count; ++t) {
    Line hidden(static_cast<std::size_t>(c.length));
    for (auto& v : hidden) v = unit(rng) < c.fill;
    const Runs runs = RunsOf(hidden.data(), c.length, 1);
    Line cells(hidden.size(), kUnknown);
    for (std::size_t p = 0; p < cells.size(); ++p) {
      if (unit(rng) >= c.known) continue;
      const bool filled = (hidden[p] != 0) != (unit(rng) < c.wrong);
      cells[p] = filled ? kFilled : kEmpty;
    }
    Enumeration all(runs, cells);
    all.Place(0, 0);
    const bool anyPlacement = all.allowed[0] != 0;

    for (const bool tables : {false, true}) {
      Line solved = cells;
      const bool ok = tables ? solver.SolveWithTables(runs, solved) : solver.Solve(runs, solved);
      ASSERT_EQ(ok, anyPlacement) << "case " << t << (tables ? " on tables" : "");
      if (ok) {
        ASSERT_EQ(solved, all.allowed) << "case " << t << (tables ? " on tables" : "");
      } else {
        ASSERT_EQ(solved, cells) << "a failed solve leaves the cells alone";
      }
    }

    std::vector<int> first, last;
    ASSERT_EQ(solver.StartRanges(runs, cells, first, last), anyPlacement);
    if (anyPlacement) {
      EXPECT_EQ(first, all.first);
      EXPECT_EQ(last, all.last);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineSolverRandom,
    testing::Values(RandomCase{1, 0.5, 0.5, 0.2, 200}, RandomCase{5, 0.5, 0.3, 0.1, 2000},
                    RandomCase{12, 0.5, 0.0, 0.0, 500}, RandomCase{12, 0.6, 0.4, 0.05, 3000},
                    RandomCase{20, 0.3, 0.3, 0.02, 2000}, RandomCase{40, 0.5, 0.5, 0.01, 1000},
                    RandomCase{63, 0.6, 0.6, 0.01, 600}, RandomCase{64, 0.6, 0.6, 0.01, 600},
                    RandomCase{90, 0.7, 0.7, 0.005, 300}, RandomCase{127, 0.5, 0.8, 0.003, 200},
                    RandomCase{128, 0.6, 0.85, 0.003, 200}, RandomCase{300, 0.5, 0.9, 0.001, 60}),
    [](const auto& info) {
      return "length" + std::to_string(info.param.length) + "_" + std::to_string(info.index);
    });

TEST(LineSolver, SettlesOverlapsAndEmptyLines) {
  struct Case {
    Runs runs;
    const char* before;  // '?' unknown, '#' filled, '.' empty
    const char* after;   // "" when nothing fits
  };
  // Long stretches that may be empty cross whole words of the masks.
  const std::string across = "#" + std::string(198, '?') + "#";
  const std::string acrossSettled = "#" + std::string(198, '.') + "#";
  const std::string one = std::string(100, '?') + "#" + std::string(29, '?');
  const std::string oneSettled = std::string(98, '.') + "??#??" + std::string(27, '.');
  const Case cases[] = {
      {{1, 1}, across.c_str(), acrossSettled.c_str()},
      {{3}, one.c_str(), oneSettled.c_str()},
      {{1}, across.c_str(), ""},
      {{}, "????", "...."},
      {{4}, "????", "####"},
      {{3}, "????", "?##?"},
      {{1, 1}, "???", "#.#"},
      {{2}, "?#??", "?#?."},
      {{2}, "??#?", ".?#?"},
      {{2}, "??#.", ".##."},
      {{1}, "#?#", ""},
      {{}, "?#", ""},
      {{5}, "????", ""},
      {{3, 1}, "??????#", "??#??.#"},
  };
  auto toCells = [](const char* text) {
    Line cells;
    for (const char* c = text; *c; ++c) cells.push_back(*c == '#' ? kFilled : *c == '.' ? kEmpty : kUnknown);
    return cells;
  };
  LineSolver solver;
  for (const Case& c : cases) {
    Line cells = toCells(c.before);
    const bool ok = solver.Solve(c.runs, cells);
    if (*c.after == '\0') {
      EXPECT_FALSE(ok) << c.before;
    } else {
      EXPECT_TRUE(ok) << c.before;
      EXPECT_EQ(cells, toCells(c.after)) << c.before;
    }
  }
}

}  // namespace
}  // namespace velmaro::puzzle
