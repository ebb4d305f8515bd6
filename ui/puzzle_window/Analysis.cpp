/*
 * Runs the puzzle check on a grid and turns its outcome into display text. CheckGrid gathers the
 * solver's verdict, difficulty, grade, warnings and the cells worth pointing out into one Verdict.
 * The three text functions then read only that structure, so they can be called later and in any
 * order without solving again.
 */
#include "ui/puzzle_window/Analysis.h"

#include <cstdio>

#include "ui/puzzle_window/WindowText.h"

namespace velmaro::ui {

Verdict CheckGrid(const puzzle::Grid& grid, const std::atomic<bool>* cancel,
                  std::chrono::steady_clock::duration timeout) {
  // The check and the line solve below each get the full timeout, so one call can take close to
  // twice that time.
  puzzle::CheckOptions options;
  options.timeout = timeout;
  options.cancel = cancel;
  const puzzle::CheckResult result = puzzle::Check(grid, options);
  Verdict verdict;
  verdict.verdict = result.verdict;
  verdict.reason = result.undecidedReason;
  verdict.difficulty = result.difficulty;
  verdict.timeout = timeout;
  verdict.grade = puzzle::GradeOf(result.verdict, result.difficulty, grid.width, grid.height);
  verdict.warnings = puzzle::WarningsOf(grid);
  if (result.verdict == puzzle::Verdict::kSeveral) {
    verdict.ambiguous.reserve(result.differences.size());
    // Cells are stored as row-major indexes: in a grid 10 wide, row 2 and column 3 give 2 * 10 + 3
    // = 23.
    for (const auto& [row, column] : result.differences)
      verdict.ambiguous.push_back(row * grid.width + column);
  }
  if (result.verdict == puzzle::Verdict::kSeveral || result.verdict == puzzle::Verdict::kUniqueNeedsSearch) {
    // Where a solver by lines gets stuck, for several solutions too: line solving again is a fraction
    // of the check just done.
    const puzzle::LineSolveResult lines = puzzle::SolveByLines(puzzle::CluesOf(grid), {}, timeout);
    // The line solve is not given the cancel flag, so it is read here afterwards. On a timeout or
    // a cancel the open list stays empty, which therefore does not prove that lines alone settle
    // the grid.
    if (!lines.timedOut && !(cancel && cancel->load())) {
      for (std::size_t cell = 0; cell < lines.states.size(); ++cell) {
        if (lines.states[cell] == puzzle::kUnknown) verdict.open.push_back(static_cast<int>(cell));
      }
    }
  }
  return verdict;
}

std::string VerdictText(const Verdict& verdict) {
  switch (verdict.verdict) {
    case puzzle::Verdict::kUniqueLineSolvable:
      return WindowTextUtf8(MessageId::kUniqueByLines);
    case puzzle::Verdict::kUniqueNeedsSearch:
      return WindowTextUtf8(MessageId::kUniqueBySearch);
    case puzzle::Verdict::kSeveral:
      return WindowTextUtf8(MessageId::kSeveralSolutions);
    case puzzle::Verdict::kNoSolution:
      return WindowTextUtf8(MessageId::kNoSolution);
    case puzzle::Verdict::kUndecided:
      break;
  }
  // Only undecided verdicts get here, and a reason other than kTooLarge is worded as running out
  // of time.
  if (verdict.reason == puzzle::UndecidedReason::kTooLarge)
    return WindowTextUtf8(MessageId::kUnsolvedTooLarge);
  // The cast drops fractions: a timeout of 2500 ms is reported as 2 seconds.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(verdict.timeout).count();
  return WindowTextUtf8(MessageId::kUnsolvedInTime, {seconds});
}

// Joins fragments with no separator of its own. With 40 line solves, 6 probes and 0 search nodes,
// a grid that needs search gets the passes, the probes and the "no branches" text.
std::string DifficultyText(const Verdict& verdict) {
  const puzzle::Difficulty& d = verdict.difficulty;
  std::string text = WindowTextUtf8(MessageId::kLinePasses, {d.lineSolves});
  if (verdict.verdict == puzzle::Verdict::kUniqueLineSolvable)
    return text + WindowTextUtf8(MessageId::kNoSearchNeeded);
  // What the search beyond line logic did: probes of single cells, and branches refuted past them.
  text += WindowTextUtf8(MessageId::kCellProbes, {d.probes});
  if (d.searchNodes == 0) return text + WindowTextUtf8(MessageId::kNoBranches);
  return text + WindowTextUtf8(MessageId::kBranchesRefuted, {d.searchNodes});
}

// Puts the grade first, then one line per warning. The result is empty when there is neither a
// grade nor a warning.
std::string QualityText(const Verdict& verdict) {
  std::string text;
  switch (verdict.grade) {
    case puzzle::Grade::kEasy:
      text = WindowTextUtf8(MessageId::kGradeEasy) + "\n";
      break;
    case puzzle::Grade::kMedium:
      text = WindowTextUtf8(MessageId::kGradeMedium) + "\n";
      break;
    case puzzle::Grade::kHard:
      text = WindowTextUtf8(MessageId::kGradeHard) + "\n";
      break;
    case puzzle::Grade::kVeryHard:
      text = WindowTextUtf8(MessageId::kGradeVeryHard) + "\n";
      break;
    case puzzle::Grade::kNone:
      break;
  }
  const puzzle::QualityWarnings& w = verdict.warnings;
  char share[32];
  // The share is a fraction, shown as a percentage with one decimal: 0.25 becomes "25.0".
  std::snprintf(share, sizeof share, "%.1f", 100.0 * w.filledShare);
  if (w.fewFilled) text += WindowTextUtf8(MessageId::kFewFilled, {share}) + "\n";
  if (w.manyFilled) text += WindowTextUtf8(MessageId::kManyFilled, {share}) + "\n";
  std::string border;
  // Collects the edges that have empty lines into one comma-separated list; a count of zero adds
  // nothing, so an empty list means no warning line.
  auto add = [&](int count, MessageId where) {
    if (!count) return;
    border += (border.empty() ? "" : ", ") + WindowTextUtf8(where) + ": " + std::to_string(count);
  };
  add(w.emptyTop, MessageId::kEdgeTop);
  add(w.emptyBottom, MessageId::kEdgeBottom);
  add(w.emptyLeft, MessageId::kEdgeLeft);
  add(w.emptyRight, MessageId::kEdgeRight);
  if (!border.empty()) text += WindowTextUtf8(MessageId::kEmptyEdges, {border}) + "\n";
  if (!w.longRows.empty() || !w.longColumns.empty()) {
    text += WindowTextUtf8(MessageId::kLongClues, {w.longRows.size(), w.longColumns.size()}) + "\n";
  }
  // Each piece above ends in a line break, so the last one is removed; the test is needed because
  // pop_back on an empty string is undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace velmaro::ui
