/*
 * Decides whether clues have exactly one solution and whether line logic alone reaches it, trying
 * line solving first, then probing, then SAT search. Check validates its input, lets Decide settle
 * the verdict and then, if asked, has FindGivensFor look for givens from the cells line solving
 * settled; the two run under separate deadlines. Inside Decide all steps share one set of
 * counters, which becomes the difficulty when the verdict is recorded. SolveByLines runs the first
 * step alone, optionally with givens, and the formatting functions turn results into report text.
 */
#include "puzzle/Check.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/Messages.h"
#include "puzzle/Deduction.h"
#include "puzzle/SatSearch.h"

namespace velmaro::puzzle {

namespace {

// Above these the check's own memory (cell states, the line solver's tables) would outgrow what one of
// several parallel checks may take.
constexpr std::int64_t kMaxCheckCells = std::int64_t{1} << 24;
constexpr std::int64_t kMaxLineTable = std::int64_t{1} << 23;

// A line's table is measured as (length + 1) * (runs + 1), in 64 bits so the product cannot wrap.
// A row of 5000 cells with 2500 runs gives 5001 * 2501 = 12507501, above the bound of 8388608;
// 2000 cells with 1000 runs give 2003001 and pass.
bool TooLargeToCheck(const Clues& clues) {
  if (static_cast<std::int64_t>(clues.width) * clues.height > kMaxCheckCells) return true;
  auto tooLong = [](const std::vector<Runs>& lines, int length) {
    return std::any_of(lines.begin(), lines.end(), [&](const Runs& runs) {
      return (static_cast<std::int64_t>(length) + 1) * (static_cast<std::int64_t>(runs.size()) + 1) >
             kMaxLineTable;
    });
  };
  return tooLong(clues.rows, clues.width) || tooLong(clues.columns, clues.height);
}

// An open cell turns into an empty one here, so the result is a solution only when `cells` has no
// unknown left.
Grid ToGrid(const States& cells, int width, int height) {
  Grid grid(width, height);
  for (std::size_t i = 0; i < cells.size(); ++i) grid.cells[i] = cells[i] == kFilled;
  return grid;
}

States ToStates(const Grid& grid) {
  States cells(grid.cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = grid.cells[i] ? kFilled : kEmpty;
  return cells;
}

// A large grid that line solving leaves mostly open (a random-like one) is checked for another solution
// near the known one first: probing every open cell and encoding the whole grid cost seconds and hundreds
// of megabytes there, while such a grid nearly always has another solution within a small window.
constexpr std::int64_t kWindowSearchMinOpen = 4096;
constexpr int kWindowSide = 24;

// Another solution that differs from `known` inside one window only: the cells outside it keep their
// values in `known`, those inside stay as open as line solving left them. False when no window has one
// (or time ran out), which decides nothing.
bool WindowAlternative(const Clues& clues, const States& cells, const States& known, LineSolver& lineSolver,
                       const Deadline& deadline, Counters& counters, States& other) {
  const int w = clues.width, h = clues.height;
  // Two tilings, the second offset by half a window, so that a difference across a border of the first
  // lies inside a window of the second.
  // One copy of the known solution serves every window: a window's cells are opened, then closed again.
  States window = known;
  std::vector<std::size_t> opened;
  // With offset 0 the windows span columns 0-23, 24-47 and so on; with offset 12 they span -12 to
  // 11, 12-35 and so on, clipped to the grid. A difference in columns 22 to 25 crosses a border of
  // the first tiling but fits in 12-35 of the second.
  for (const int offset : {0, kWindowSide / 2}) {
    for (int top = -offset; top < h; top += kWindowSide) {
      for (int left = -offset; left < w; left += kWindowSide) {
        // Closes the previous window before the next one opens. Without it, open cells would pile
        // up and the search would no longer be confined to one window. Only the cells listed in
        // `opened` are touched, so the cost does not grow with the grid.
        for (const std::size_t cell : opened) window[cell] = known[cell];
        opened.clear();
        for (int y = std::max(top, 0); y < std::min(top + kWindowSide, h); ++y)
          for (int x = std::max(left, 0); x < std::min(left + kWindowSide, w); ++x) {
            const std::size_t cell = static_cast<std::size_t>(y) * w + x;
            if (cells[cell] == kUnknown) {
              window[cell] = kUnknown;
              opened.push_back(cell);
            }
          }
        if (opened.empty()) continue;
        if (deadline.Passed()) return false;
        SatSearch search(clues, deadline, counters);
        using Status = SatSearch::Status;
        Status status = search.Encode(window, lineSolver, SatSearch::Goal::kAnother);
        if (status == Status::kFound) {
          // The known solution fits every window, so it has to be ruled out before solving;
          // otherwise the search could simply return it.
          search.Exclude(known);
          status = search.Solve(other);
        }
        if (status == Status::kFound) return true;
        // Any other status, such as kNone, only concerns this window, so the loop goes on to the
        // next.
        if (status == Status::kTimeout || deadline.Passed()) return false;
      }
    }
  }
  return false;
}

}  // namespace

namespace {

// The verdict within `timeout`. Leaves in `lineSolved` the cells that line solving settled, empty when
// it did not finish.
void Decide(const Clues& clues, std::chrono::steady_clock::duration timeout, const std::atomic<bool>* cancel,
            const Grid* goal, CheckResult& result, States& lineSolved) {
  const Deadline deadline(timeout, cancel);
  const int w = clues.width;
  const int h = clues.height;
  Counters counters;
  // Every exit of Decide goes through here, so the difficulty covers the work done up to that
  // point, also when undecided. The steps report a cancelled run as a timeout; the deadline tells
  // the two apart.
  auto done = [&](Verdict verdict, UndecidedReason reason = UndecidedReason::kNone) {
    if (reason == UndecidedReason::kTimeout && deadline.Cancelled()) reason = UndecidedReason::kCancelled;
    result.verdict = verdict;
    result.undecidedReason = reason;
    result.difficulty = {counters.lineSolves, counters.probes, counters.searchNodes};
  };
  // Tested before the cell states and the propagator are created, since their memory is what the
  // bound limits.
  if (TooLargeToCheck(clues)) return done(Verdict::kUndecided, UndecidedReason::kTooLarge);

  States cells(static_cast<std::size_t>(w) * h, kUnknown);
  Propagator propagator(clues, deadline, counters);
  Outcome outcome = propagator.Propagate(cells);
  if (outcome == Outcome::kTimeout) return done(Verdict::kUndecided, UndecidedReason::kTimeout);
  if (outcome == Outcome::kContradiction) return done(Verdict::kNoSolution);
  // Copied before probing, which settles cells that line logic cannot reach. Givens have to start
  // from what line solving alone knows.
  lineSolved = cells;
  if (CountUnknown(cells) == 0) {
    result.solution = ToGrid(cells, w, h);
    return done(Verdict::kUniqueLineSolvable);
  }

  // Records two differing solutions. With a goal, result.solution already holds it, and whichever
  // of the two is not the goal becomes the second: if `a` equals the goal, `b` is kept, otherwise
  // `a`. The differences are computed last because they need both grids in place.
  auto several = [&](const States& a, const States& b) {
    Grid first = ToGrid(a, w, h);
    Grid second = ToGrid(b, w, h);
    if (goal) {
      result.second = first == *goal ? std::move(second) : std::move(first);
    } else {
      result.solution = std::move(first);
      result.second = std::move(second);
    }
    result.differences = DifferingCells(result.solution, result.second);
  };

  // The window search needs a known solution to keep the outside cells fixed, hence the goal. When
  // it finds nothing, that proves nothing, and the full path below still runs.
  if (goal && CountUnknown(cells) >= kWindowSearchMinOpen) {
    States other;
    if (WindowAlternative(clues, cells, ToStates(*goal), propagator.Solver(), deadline, counters, other)) {
      several(ToStates(*goal), other);
      return done(Verdict::kSeveral);
    }
  }

  ProbeFindings findings;
  outcome = Probe(propagator, cells, deadline, counters, findings);
  if (outcome == Outcome::kTimeout) return done(Verdict::kUndecided, UndecidedReason::kTimeout);
  if (outcome == Outcome::kContradiction) return done(Verdict::kNoSolution);

  if (findings.several) {
    several(findings.first, findings.second);
    return done(Verdict::kSeveral);
  }
  // Probing keeps only what every solution must share, so a fully settled grid is unique, though
  // line solving alone did not get there.
  if (CountUnknown(cells) == 0) {
    result.solution = ToGrid(cells, w, h);
    return done(Verdict::kUniqueNeedsSearch);
  }
  using Status = SatSearch::Status;
  auto undecided = [&](Status status) {
    done(Verdict::kUndecided,
         status == Status::kTooLarge ? UndecidedReason::kTooLarge : UndecidedReason::kTimeout);
  };
  // Proving uniqueness means excluding one solution and finding no other, so one is needed first.
  // The goal or a solution met while probing saves a SAT search; only without either is one
  // searched for.
  States known;
  if (goal) {
    known = ToStates(*goal);
  } else if (findings.haveSolution) {
    known = findings.solution;
  } else {
    SatSearch first(clues, deadline, counters);
    Status status = first.Encode(cells, propagator.Solver(), SatSearch::Goal::kAny);
    if (status == Status::kFound) status = first.Solve(known);
    // kNone can come from Encode or from Solve; nothing has been excluded yet, so either way the
    // clues have no solution.
    if (status == Status::kNone) return done(Verdict::kNoSolution);
    if (status != Status::kFound) return undecided(status);
  }
  // Stored before the second search, so that if that search runs out of time the result still
  // holds a solution the givens can lead to.
  if (!goal) result.solution = ToGrid(known, w, h);
  SatSearch search(clues, deadline, counters);
  Status status = search.Encode(cells, propagator.Solver(), SatSearch::Goal::kAnother);
  // At this point nothing is excluded, so kNone means no solution at all. After Exclude below,
  // kNone from Solve means the known solution is the only one.
  if (status == Status::kNone) return done(Verdict::kNoSolution);
  if (status != Status::kFound) return undecided(status);
  search.Exclude(known);
  States other;
  status = search.Solve(other);
  if (status == Status::kFound) {
    several(known, other);
    return done(Verdict::kSeveral);
  }
  if (status != Status::kNone) return undecided(status);
  done(Verdict::kUniqueNeedsSearch);
}

// Givens leading line solving to the known solution, within their own time.
void FindGivensFor(const Clues& clues, std::chrono::steady_clock::duration timeout,
                   const std::atomic<bool>* cancel, States lineSolved, CheckResult& result) {
  // Started only now, so the givens get their full time however long the verdict took.
  const Deadline deadline(timeout, cancel);
  // The difficulty is that of solving: the trials of the givens are not counted in it.
  Counters notCounted;
  Propagator propagator(clues, deadline, notCounted);
  Outcome outcome = Outcome::kOk;
  if (lineSolved.empty()) {
    // The verdict ran out of time during line solving: it starts again here.
    lineSolved.assign(result.solution.cells.size(), kUnknown);
    outcome = propagator.Propagate(lineSolved);
  }
  // Skipped when the propagation above failed, so its outcome, such as a timeout, is the one
  // reported below.
  if (outcome == Outcome::kOk)
    outcome = FindGivens(propagator, lineSolved, result.solution, deadline, result.givens);
  result.givensFound = outcome == Outcome::kOk;
  result.givensTimedOut = outcome == Outcome::kTimeout;
  // A search that stopped early may leave some givens behind; an incomplete set would not lead to
  // the solution, so it is dropped.
  if (!result.givensFound) result.givens.clear();
}

}  // namespace

// Malformed clues and a goal that does not satisfy them end in an exception before any solving.
// Later steps rely on this: Decide takes the goal as a solution without testing it again.
CheckResult Check(const Clues& clues, const CheckOptions& options, const Grid* goal) {
  ValidateClues(clues);
  if (goal && !Satisfies(*goal, clues)) Throw(MessageId::kGridNotSolving);
  const auto started = std::chrono::steady_clock::now();
  CheckResult result;
  // Set before the verdict, so the goal is in the result, and usable for givens, even when Decide
  // ends undecided.
  if (goal) result.solution = *goal;
  States lineSolved;
  Decide(clues, options.timeout, options.cancel, goal, result, lineSolved);
  if (options.wantGivens) {
    // A line-solvable puzzle needs no givens, so the empty list already counts as a complete set.
    // Otherwise a solution must be known to aim at, and clues over the size bound are kept out
    // because FindGivensFor does not test the size itself.
    if (result.verdict == Verdict::kUniqueLineSolvable) {
      result.givensFound = true;
    } else if (result.verdict != Verdict::kNoSolution &&
               result.undecidedReason != UndecidedReason::kTooLarge && !result.solution.cells.empty()) {
      FindGivensFor(clues, options.givensTimeout, options.cancel, std::move(lineSolved), result);
    }
  }
  result.elapsed = std::chrono::steady_clock::now() - started;
  return result;
}

LineSolveResult SolveByLines(const Clues& clues, std::span<const Given> givens,
                             std::chrono::steady_clock::duration timeout) {
  ValidateClues(clues);
  LineSolveResult result;
  if (TooLargeToCheck(clues)) Throw(MessageId::kTooLargeToSolve);
  const Deadline deadline(timeout);
  Counters counters;
  result.states.assign(static_cast<std::size_t>(clues.width) * clues.height, kUnknown);
  Propagator propagator(clues, deadline, counters);
  propagator.QueueAll();
  for (const Given& given : givens) {
    // Checked before the cell index is formed, as a column past the width would otherwise land in
    // the next row. The message counts from 1, so row 0 is reported as 1.
    if (given.row < 0 || given.row >= clues.height || given.column < 0 || given.column >= clues.width) {
      Throw(MessageId::kGivenOutside, {given.row + 1, given.column + 1});
    }
    // Row by row: at width 10, row 2 and column 3 give cell 23. The size bound of 2^24 cells keeps
    // the index within int.
    const int cell = given.row * clues.width + given.column;
    const std::uint8_t value = given.filled ? kFilled : kEmpty;
    // No line has been solved yet, so a clash here comes from the givens themselves, such as one
    // cell given both as filled and as empty. Repeating a given with the same value is harmless.
    if (result.states[cell] != kUnknown && result.states[cell] != value) result.contradiction = true;
    propagator.Assign(result.states, cell, value);
  }
  if (!result.contradiction) {
    const Outcome outcome = propagator.Propagate(result.states);
    result.contradiction = outcome == Outcome::kContradiction;
    result.timedOut = outcome == Outcome::kTimeout;
  } else {
    propagator.ClearQueue();
  }
  // Having no open cell is not enough: a contradiction or a timeout also rules out a complete
  // result.
  result.complete = !result.contradiction && !result.timedOut && CountUnknown(result.states) == 0;
  result.lineSolves = counters.lineSolves;
  return result;
}

int ExitStatus(Verdict verdict) {
  switch (verdict) {
    case Verdict::kUniqueLineSolvable:
      return 0;
    case Verdict::kUniqueNeedsSearch:
      return 3;
    case Verdict::kSeveral:
      return 4;
    case Verdict::kUndecided:
      return 5;
    case Verdict::kNoSolution:
      return 6;
  }
  // Reached only by a value outside the enumeration, which is reported like an undecided check.
  return 5;
}

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kUniqueLineSolvable:
      return "unique, line-solvable";
    case Verdict::kUniqueNeedsSearch:
      return "unique, needs search";
    case Verdict::kSeveral:
      return "several solutions";
    case Verdict::kNoSolution:
      return "no solution";
    case Verdict::kUndecided:
      return "undecided within the timeout";
  }
  return "undecided within the timeout";
}

// Only the size bound and a cancel have wording of their own; a timeout uses the general undecided
// text.
std::string VerdictLine(Verdict verdict, UndecidedReason reason) {
  if (verdict == Verdict::kUndecided && reason == UndecidedReason::kTooLarge)
    return "undecided: too large to search";
  if (verdict == Verdict::kUndecided && reason == UndecidedReason::kCancelled) return "undecided: cancelled";
  return std::string(VerdictText(verdict));
}

std::string FormatDifficulty(const Difficulty& difficulty) {
  return "line solver runs: " + std::to_string(difficulty.lineSolves) +
         ", probes: " + std::to_string(difficulty.probes) +
         ", search nodes: " + std::to_string(difficulty.searchNodes);
}

// Marks are first spread into one flag per cell, so the order of `marked` does not matter,
// duplicates have no effect and places outside the grid are ignored. A row with a filled cell,
// then a marked empty one, prints as "#o".
std::string FormatMarkedGrid(const Grid& grid, const std::vector<std::pair<int, int>>& marked) {
  std::vector<std::uint8_t> isMarked(grid.cells.size(), 0);
  for (const auto& [row, column] : marked) {
    if (row >= 0 && row < grid.height && column >= 0 && column < grid.width) {
      isMarked[static_cast<std::size_t>(row) * grid.width + column] = 1;
    }
  }
  std::string text;
  // One extra character per row for the line break: a grid 3 wide and 2 high takes 8.
  text.reserve((static_cast<std::size_t>(grid.width) + 1) * grid.height);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * grid.width + x;
      text += isMarked[i] ? (grid.cells[i] ? 'X' : 'o') : (grid.cells[i] ? '#' : '.');
    }
    text += '\n';
  }
  return text;
}

std::string FormatGivens(const std::vector<Given>& givens) {
  std::string text;
  for (const Given& given : givens) {
    // A filled given at row 0, column 4 is written as "1 5 1".
    text += std::to_string(given.row + 1) + " " + std::to_string(given.column + 1) + " " +
            (given.filled ? "1" : "0") + "\n";
  }
  return text;
}

std::vector<std::pair<int, int>> CellsOf(const std::vector<Given>& givens) {
  std::vector<std::pair<int, int>> cells;
  cells.reserve(givens.size());
  for (const Given& given : givens) cells.emplace_back(given.row, given.column);
  return cells;
}

std::vector<std::pair<int, int>> DifferingCells(const Grid& a, const Grid& b) {
  std::vector<std::pair<int, int>> cells;
  // Grids of different sizes give an empty list, just as equal grids do, so an empty result alone
  // does not prove equality.
  if (a.width != b.width || a.height != b.height) return cells;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.Filled(y, x) != b.Filled(y, x)) cells.emplace_back(y, x);
    }
  }
  return cells;
}

std::string FormatCheckReport(const CheckResult& result, bool givens) {
  std::string text = VerdictLine(result) + "\n" + FormatDifficulty(result.difficulty) + "\n";
  if (result.verdict == Verdict::kSeveral) {
    text += "second solution (# filled, . empty; X filled and o empty where it differs from the first, " +
            std::to_string(result.differences.size()) + " cells):\n";
    text += FormatMarkedGrid(result.second, result.differences);
  }
  if (!givens) return text;
  // Tested before the givens are printed: such a result has givensFound set with an empty list and
  // would otherwise print a count of 0 and an unmarked grid.
  if (result.verdict == Verdict::kUniqueLineSolvable) return text + "givens: none needed\n";
  if (result.verdict == Verdict::kNoSolution) return text;
  if (!result.givensFound) {
    return text + (result.givensTimedOut ? "givens: not found within their timeout\n"
                                         : "givens: none, no solution is known\n");
  }
  text += "givens: " + std::to_string(result.givens.size()) + " (row, column, value; counted from 1)\n";
  text += FormatGivens(result.givens);
  text += "grid with the givens marked (# filled, . empty; X filled and o empty for a given):\n";
  // The marks go on the solution the givens lead to, so each marked cell shows the value given for
  // it.
  text += FormatMarkedGrid(result.solution, CellsOf(result.givens));
  return text;
}

}  // namespace velmaro::puzzle
