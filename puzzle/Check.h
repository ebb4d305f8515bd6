#pragma once
// The puzzle check: is the solution unique, and can line logic alone reach it? And the givens that make
// a puzzle unique and line-solvable.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "puzzle/Grid.h"
#include "puzzle/LineSolver.h"

namespace velmaro::puzzle {

enum class Verdict {
  kUniqueLineSolvable,  // line solving alone, repeated to a fixed point, settles every cell
  kUniqueNeedsSearch,   // one solution, but probing or search is needed to reach it
  kSeveral,             // two solutions at least
  kNoSolution,          // the clues contradict each other (only clues read from a file can)
  kUndecided,           // the timeout or the size bound ended the check first
};

enum class UndecidedReason { kNone, kTimeout, kTooLarge, kCancelled };

struct Difficulty {
  std::int64_t lineSolves = 0;   // runs of the line solver
  std::int64_t probes = 0;       // cells tried both ways
  std::int64_t searchNodes = 0;  // conflicts of the SAT search (each a refuted branch)
};

struct CheckOptions {
  // For the verdict; past it the check ends undecided.
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10);
  // Find givens when the puzzle is not unique and line-solvable and a solution is known (the goal, or
  // one the verdict found), after the verdict and within givensTimeout: they never take the verdict's
  // time, and running out of theirs leaves the verdict as it is.
  bool wantGivens = false;
  std::chrono::steady_clock::duration givensTimeout = std::chrono::seconds(10);
  // Set from another thread, it ends the check soon after as undecided (kCancelled), givens included.
  const std::atomic<bool>* cancel = nullptr;
};

struct CheckResult {
  Verdict verdict = Verdict::kUndecided;
  UndecidedReason undecidedReason = UndecidedReason::kNone;
  // The first solution: the goal grid when one was given, else the first one found; empty (0 x 0) when
  // none is known.
  Grid solution;
  Grid second;                                   // kSeveral: another solution
  std::vector<std::pair<int, int>> differences;  // kSeveral: (row, column) where `second` differs
  Difficulty difficulty;
  bool givensFound = false;     // true when `givens` holds a complete set (empty for a good puzzle)
  bool givensTimedOut = false;  // the search for givens ran out of its time
  std::vector<Given> givens;
  std::chrono::steady_clock::duration elapsed{};
};

// Throws Error when the clues are malformed (see ValidateClues) or the goal does not fit them. A goal
// grid known to solve the clues (the matrix the clues came from) is taken as the first solution, and
// the givens lead to it.
CheckResult Check(const Clues& clues, const CheckOptions& options = {}, const Grid* goal = nullptr);
inline CheckResult Check(const Grid& grid, const CheckOptions& options = {}) {
  return Check(CluesOf(grid), options, &grid);
}

// Line solving alone, to a fixed point, with some cells given. `states` holds one value per cell
// (kEmpty, kFilled, kUnknown from LineSolver.h), row by row.
struct LineSolveResult {
  bool contradiction = false;
  bool complete = false;
  bool timedOut = false;
  std::vector<std::uint8_t> states;
  std::int64_t lineSolves = 0;
};
LineSolveResult SolveByLines(const Clues& clues, std::span<const Given> givens = {},
                             std::chrono::steady_clock::duration timeout = std::chrono::seconds(10));

// The command line's exit status for a verdict: 0, 3, 4, 5, and 6 for clues without a solution.
int ExitStatus(Verdict verdict);
// "unique, line-solvable", "unique, needs search", "several solutions", "no solution",
// "undecided within the timeout".
std::string_view VerdictText(Verdict verdict);
// The verdict line of a report: VerdictText, or for a size bound "undecided: too large to search".
std::string VerdictLine(Verdict verdict, UndecidedReason reason);
inline std::string VerdictLine(const CheckResult& result) {
  return VerdictLine(result.verdict, result.undecidedReason);
}
// "line solver runs: 1234, probes: 56, search nodes: 78"
std::string FormatDifficulty(const Difficulty& difficulty);
// The grid, one text line per row: "#" filled, "." empty; marked cells "X" filled, "o" empty.
std::string FormatMarkedGrid(const Grid& grid, const std::vector<std::pair<int, int>>& marked);
// One line per given: row and column counted from 1, then 1 (filled) or 0 (empty).
std::string FormatGivens(const std::vector<Given>& givens);
std::vector<std::pair<int, int>> CellsOf(const std::vector<Given>& givens);
std::vector<std::pair<int, int>> DifferingCells(const Grid& a, const Grid& b);
// The whole report of the check command: verdict line, difficulty, the second solution with its
// differences marked (several solutions), and, when `givens` is set, the givens and the grid with them
// marked.
std::string FormatCheckReport(const CheckResult& result, bool givens);

}  // namespace velmaro::puzzle
