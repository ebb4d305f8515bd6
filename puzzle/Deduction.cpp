/*
 * Settles cells of a partly solved puzzle by trying values and letting line propagation carry them
 * on. Both searches work in place on one states array: a trial assigns a cell, propagates, and
 * records the settled cells in a trail, which the caller either keeps or undoes. Probing compares
 * the two trials of an open cell, while the search for givens ranks cells by how long their trails
 * get. Comparing a trail's length with the number of open cells tells whether a trial completed
 * the grid, so that count must stay in step with the array.
 */
#include "puzzle/Deduction.h"

#include <algorithm>
#include <queue>
#include <stdexcept>

namespace velmaro::puzzle {

namespace {

// Resetting to unknown restores the earlier state because a trail lists cells that were open
// before the trial.
void Undo(States& cells, const std::vector<int>& trail) {
  for (const int cell : trail) cells[cell] = kUnknown;
}

// Sets a cell and line-solves from it; the trail lists every cell settled, the cell itself first.
Outcome Trial(Propagator& propagator, States& cells, int cell, std::uint8_t value, std::vector<int>& trail) {
  // The cells stay changed on return, also after a contradiction or timeout, when the trail holds
  // what was settled so far. The caller has to undo it before starting another trial.
  trail.clear();
  propagator.Assign(cells, cell, value, &trail);
  return propagator.Propagate(cells, &trail);
}

}  // namespace

std::int64_t CountUnknown(const States& cells) {
  return static_cast<std::int64_t>(std::count(cells.begin(), cells.end(), kUnknown));
}

Outcome Probe(Propagator& propagator, States& cells, const Deadline& deadline, Counters& counters,
              ProbeFindings& findings) {
  const int count = static_cast<int>(cells.size());
  std::int64_t unknown = CountUnknown(cells);
  std::vector<int> filledTrail;
  std::vector<int> emptyTrail;
  std::vector<int> agreed;
  std::vector<int> trail;
  States filledSolution;
  // Holds the filled trial's values for the cells on its trail and 0 elsewhere. Each way out of a
  // probe clears just those entries, which is cheaper than wiping the whole vector per cell.
  std::vector<std::uint8_t> mark(cells.size(), 0);
  const CacheScope cache(propagator);

  // A cell settled late in a round can make an earlier probe conclusive, so rounds repeat until
  // one changes nothing.
  for (bool changed = true; changed && unknown > 0;) {
    changed = false;
    for (int cell = 0; cell < count && unknown > 0; ++cell) {
      if (cells[cell] != kUnknown) continue;
      if (deadline.Passed()) return Outcome::kTimeout;
      ++counters.probes;

      const Outcome filled = Trial(propagator, cells, cell, kFilled, filledTrail);
      if (filled == Outcome::kTimeout) {
        Undo(cells, filledTrail);
        return Outcome::kTimeout;
      }
      // With 12 cells open, a trail of 12 without contradiction means that every cell is settled,
      // so the array is a full solution.
      const bool filledComplete =
          filled == Outcome::kOk && static_cast<std::int64_t>(filledTrail.size()) == unknown;
      if (filledComplete) filledSolution = cells;
      // Values have to be saved before the undo wipes them; they serve both the comparison with
      // the empty trial and a later restore.
      for (const int c : filledTrail) mark[c] = cells[c];
      Undo(cells, filledTrail);

      const Outcome empty = Trial(propagator, cells, cell, kEmpty, emptyTrail);
      auto clearMarks = [&] {
        for (const int c : filledTrail) mark[c] = 0;
      };
      if (empty == Outcome::kTimeout) {
        Undo(cells, emptyTrail);
        clearMarks();
        return Outcome::kTimeout;
      }
      if (filled == Outcome::kContradiction && empty == Outcome::kContradiction) {
        Undo(cells, emptyTrail);
        clearMarks();
        return Outcome::kContradiction;
      }
      if (filled == Outcome::kContradiction) {  // keep the empty way: it is the only one
        // The empty trial is still in place, so keeping it takes no more than lowering the count
        // by its trail.
        unknown -= static_cast<std::int64_t>(emptyTrail.size());
        clearMarks();
        changed = true;
        continue;
      }
      if (empty == Outcome::kContradiction) {  // back to the filled way's fixed point
        Undo(cells, emptyTrail);
        // Copying the saved values back avoids propagating again, and must happen before the marks
        // are cleared.
        for (const int c : filledTrail) cells[c] = mark[c];
        unknown -= static_cast<std::int64_t>(filledTrail.size());
        clearMarks();
        changed = true;
        continue;
      }

      // Both trials ended in kOk if this point is reached, so the trail length alone decides.
      const bool emptyComplete = static_cast<std::int64_t>(emptyTrail.size()) == unknown;
      // The two solutions differ at least in the probed cell, which proves that the puzzle has
      // several.
      if (filledComplete && emptyComplete) {
        findings.several = true;
        findings.first = std::move(filledSolution);
        findings.second = cells;
        Undo(cells, emptyTrail);
        clearMarks();
        return Outcome::kOk;
      }
      if (!findings.haveSolution && (filledComplete || emptyComplete)) {
        findings.haveSolution = true;
        findings.solution = filledComplete ? filledSolution : cells;
      }
      agreed.clear();
      // If filling settles cells 5, 6 and 7, and emptying settles 5, 7 and 9, only 5 and 7 are
      // compared, and those with equal values hold in either case. The probed cell itself has
      // opposite values and so stays open.
      for (const int c : emptyTrail) {
        if (mark[c] == cells[c]) agreed.push_back(c);
      }
      // The agreed values are copied out since the undo below resets their cells.
      std::vector<std::uint8_t> values;
      values.reserve(agreed.size());
      for (const int c : agreed) values.push_back(cells[c]);
      Undo(cells, emptyTrail);
      clearMarks();
      if (agreed.empty()) continue;

      trail.clear();
      for (std::size_t i = 0; i < agreed.size(); ++i) propagator.Assign(cells, agreed[i], values[i], &trail);
      const Outcome outcome = propagator.Propagate(cells, &trail);
      unknown -= static_cast<std::int64_t>(trail.size());
      if (outcome != Outcome::kOk) return outcome;
      changed = true;
    }
  }
  return Outcome::kOk;
}

// Works in three steps: measure what each open cell would settle, choose cells greedily until
// nothing is open, then drop the redundant ones. The start must not conflict with the goal, or a
// logic_error is thrown. On a timeout the givens come back empty, as they are written at the very
// end.
Outcome FindGivens(Propagator& propagator, const States& start, const Grid& goal, const Deadline& deadline,
                   std::vector<Given>& givens) {
  givens.clear();
  const int width = goal.width;
  auto goalValue = [&](int cell) { return goal.cells[cell] ? kFilled : kEmpty; };
  auto toGiven = [&](int cell) { return Given{cell / width, cell % width, goal.cells[cell] != 0}; };

  const CacheScope cache(propagator);
  States cells = start;
  const std::int64_t openAtStart = CountUnknown(cells);
  std::int64_t unknown = openAtStart;
  std::vector<int> trail;
  // A trial with the goal's value settles more cells the better a given the cell makes. It can only fail
  // through the clock: every deduction is sound and the goal is a solution.
  auto gain = [&](int cell, std::int64_t& settled) {
    const Outcome outcome = Trial(propagator, cells, cell, goalValue(cell), trail);
    // Undone whatever the outcome, so measuring leaves the cells as they were.
    Undo(cells, trail);
    if (outcome == Outcome::kContradiction) throw std::logic_error("a given contradicts the goal");
    settled = static_cast<std::int64_t>(trail.size());
    return outcome;
  };

  // Lazy greedy: a cell's gain only shrinks as the grid fills in (nearly always), so a gain computed
  // earlier bounds the current one and most cells need no new trial.
  using Entry = std::pair<std::int64_t, int>;  // gain, -cell (ties go to the first cell)
  // The largest pair comes out first: (5, -3) beats (5, -8), so cell 3 goes before cell 8.
  std::priority_queue<Entry> candidates;
  for (int cell = 0; cell < static_cast<int>(cells.size()); ++cell) {
    if (cells[cell] != kUnknown) continue;
    if (deadline.Passed()) return Outcome::kTimeout;
    std::int64_t settled = 0;
    if (gain(cell, settled) == Outcome::kTimeout) return Outcome::kTimeout;
    candidates.emplace(settled, -cell);
  }
  std::vector<int> chosen;
  while (unknown > 0) {
    if (candidates.empty()) throw std::logic_error("no cell left to give");
    const int cell = -candidates.top().second;
    candidates.pop();
    if (cells[cell] != kUnknown) continue;
    while (!candidates.empty() && cells[-candidates.top().second] != kUnknown) candidates.pop();
    std::int64_t settled = 0;
    if (gain(cell, settled) == Outcome::kTimeout) return Outcome::kTimeout;
    // The stored gain may be outdated. If the fresh gain is 4 and the next entry promises 6, the
    // cell is queued again with 4; a tie is accepted, so equal cells can't keep requeuing each
    // other.
    if (!candidates.empty() && settled < candidates.top().first) {
      candidates.emplace(settled, -cell);
      continue;
    }
    // The same trial again, this time kept. It has just run without contradiction, so a failure
    // here is taken as the clock.
    if (Trial(propagator, cells, cell, goalValue(cell), trail) != Outcome::kOk) return Outcome::kTimeout;
    unknown -= static_cast<std::int64_t>(trail.size());
    chosen.push_back(cell);
  }

  // Drop each given the others already imply, from the first chosen on.
  std::vector<std::uint8_t> keep(chosen.size(), 1);
  // The kept givens suffice at every step: with A, B and C chosen, A goes if B and C settle
  // everything, and B is then tested against C alone.
  for (std::size_t drop = 0; drop < chosen.size(); ++drop) {
    if (deadline.Passed()) return Outcome::kTimeout;
    cells = start;
    trail.clear();
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i != drop && keep[i]) propagator.Assign(cells, chosen[i], goalValue(chosen[i]), &trail);
    }
    if (trail.empty()) continue;  // the only given left
    const Outcome outcome = propagator.Propagate(cells, &trail);
    if (outcome == Outcome::kTimeout) return outcome;
    if (outcome == Outcome::kContradiction) throw std::logic_error("givens contradict the goal");
    // The trail includes the assigned givens themselves, so it matches the initial open count
    // exactly when the grid is complete.
    if (static_cast<std::int64_t>(trail.size()) == openAtStart) keep[drop] = 0;
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (keep[i]) givens.push_back(toGiven(chosen[i]));
  }
  std::sort(givens.begin(), givens.end(), [](const Given& a, const Given& b) {
    return std::pair(a.row, a.column) < std::pair(b.row, b.column);
  });
  return Outcome::kOk;
}

}  // namespace velmaro::puzzle
