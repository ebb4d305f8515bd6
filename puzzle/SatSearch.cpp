#include "puzzle/SatSearch.h"

#include <cadical.hpp>
#include <limits>
#include <string>

namespace velmaro::puzzle {

namespace {

// Constant literals; negation swaps them, and they never reach the solver.
constexpr int kTrue = std::numeric_limits<int>::max();
constexpr int kFalse = -kTrue;
// How many terminate() polls pass between two looks at the clock.
constexpr unsigned kPollInterval = 16;
// What the solver holds for a variable (its watch lists, phases, scores, links) and for a clause literal,
// measured on large grids.
constexpr std::int64_t kSolverBytesPerVariable = 192;
constexpr std::int64_t kSolverBytesPerLiteral = 12;

Runs RunsOfLine(const std::vector<std::uint8_t>& line) {
  Runs runs;
  int length = 0;
  for (const std::uint8_t cell : line) {
    if (cell == kFilled) {
      ++length;
    } else if (length > 0) {
      runs.push_back(length);
      length = 0;
    }
  }
  if (length > 0) runs.push_back(length);
  return runs;
}

}  // namespace

// Ends the solver's search at the deadline and counts its conflicts (one learned clause each).
struct SatSearch::Watch : CaDiCaL::Terminator, CaDiCaL::Learner {
  Watch(const Deadline& deadline, Counters& counters) : deadline(deadline), counters(counters) {}
  bool terminate() override {
    if (stopped) return true;
    if (++polls % kPollInterval == 0) stopped = deadline.Passed();
    return stopped;
  }
  bool learning(int) override {
    ++counters.searchNodes;
    return false;
  }
  void learn(int) override {}

  const Deadline& deadline;
  Counters& counters;
  unsigned polls = 0;
  bool stopped = false;
};

SatSearch::SatSearch(const Clues& clues, const Deadline& deadline, Counters& counters)
    : clues_(clues), deadline_(deadline), counters_(counters) {}

SatSearch::~SatSearch() {
  if (solver_) {
    solver_->disconnect_terminator();
    solver_->disconnect_learner();
  }
}

bool SatSearch::OverBudget(std::int64_t variables) const {
  return variables * kSolverBytesPerVariable + literals_ * kSolverBytesPerLiteral > kMaxSearchBytes;
}

void SatSearch::AddClause(std::initializer_list<int> literals) {
  if (contradictory_ || tooLarge_) return;
  int kept = 0;
  for (const int lit : literals) {
    if (lit == kTrue) return;
    if (lit != kFalse) ++kept;
  }
  if (kept == 0) {
    contradictory_ = true;
    return;
  }
  literals_ += kept;
  if (literals_ > kMaxSearchLiterals) {
    tooLarge_ = true;
    return;
  }
  for (const int lit : literals) {
    if (lit != kFalse) solver_->add(lit);
  }
  solver_->add(0);
}

SatSearch::Status SatSearch::Encode(const States& cells, LineSolver& lineSolver, Goal goal) {
  open_ = cells;
  // Only open cells get variables: a search near a known solution leaves most of the grid settled.
  varOf_.assign(cells.size(), 0);
  std::int64_t nextVar = 1;
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    if (cells[cell] == kUnknown) varOf_[cell] = static_cast<int>(nextVar++);
  }
  if (nextVar >= kTrue || OverBudget(nextVar)) return Status::kTooLarge;
  solver_ = std::make_unique<CaDiCaL::Solver>();
  // The solver's own messages would land in the middle of a report on standard output.
  solver_->set("quiet", 1);
  if (goal == Goal::kAnother) {
    // Long stable phases keep the search near the known solution it starts from (see Exclude): on
    // random grids it finds the other solution many times faster than the default.
    solver_->configure("sat");
  } else {
    // From nothing, focused search without variable elimination finds a first solution of a random
    // grid about three times faster; the hard unique puzzles stay far within their goals.
    solver_->set("stabilize", 0);
    solver_->set("elim", 0);
  }
  watch_ = std::make_unique<Watch>(deadline_, counters_);
  solver_->connect_terminator(watch_.get());
  solver_->connect_learner(watch_.get());

  const int w = clues_.width;
  const int h = clues_.height;
  // The open cells' variables come first; each run's start positions follow.
  std::vector<std::uint8_t> line;
  std::vector<int> first, last, base;
  for (int index = 0; index < h + w; ++index) {
    if (deadline_.Passed()) return Status::kTimeout;
    const bool isRow = index < h;
    const int n = isRow ? w : h;
    const Runs& runs = isRow ? clues_.rows[index] : clues_.columns[index - h];
    const int k = static_cast<int>(runs.size());
    auto cellOf = [&](int p) { return isRow ? index * w + p : p * w + (index - h); };
    line.resize(static_cast<std::size_t>(n));
    bool settled = true;
    for (int p = 0; p < n; ++p) {
      line[p] = cells[cellOf(p)];
      settled = settled && line[p] != kUnknown;
    }
    // A settled line that reads its clue gives only constant clauses.
    if (settled && RunsOfLine(line) == runs) continue;
    auto x = [&](int p) {
      const int cell = cellOf(p);
      if (cells[cell] == kFilled) return kTrue;
      if (cells[cell] == kEmpty) return kFalse;
      return varOf_[static_cast<std::size_t>(cell)];
    };
    if (k == 0) {
      for (int p = 0; p < n; ++p) AddClause({-x(p)});
      continue;
    }
    if (!lineSolver.StartRanges(runs, line, first, last)) return Status::kNone;
    base.resize(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
      base[j] = static_cast<int>(nextVar);
      nextVar += last[j] - first[j];
      if (nextVar >= kTrue || OverBudget(nextVar)) return Status::kTooLarge;
    }
    // g(j, s): run j starts at s or before.
    auto g = [&](int j, int s) {
      if (s < first[j]) return kFalse;
      if (s >= last[j]) return kTrue;
      return base[j] + (s - first[j]);
    };
    for (int j = 0; j < k; ++j) {
      const int r = runs[j];
      for (int s = first[j]; s + 1 < last[j]; ++s) AddClause({-g(j, s), g(j, s + 1)});
      if (j + 1 < k) {
        // The next run starts at least one cell after this one ends.
        for (int s = first[j + 1]; s <= last[j + 1]; ++s) AddClause({-g(j + 1, s), g(j, s - r - 1)});
      }
      // A cell inside the run is filled.
      for (int p = first[j]; p < last[j] + r; ++p) AddClause({-g(j, p), g(j, p - r), x(p)});
    }
    // A filled cell lies in the first run that has not ended before it.
    int lowest = 0;
    for (int p = 0; p < n; ++p) {
      const int xp = x(p);
      if (xp == kFalse) continue;
      while (lowest < k && last[lowest] + runs[lowest] <= p) ++lowest;
      for (int j = lowest; j < k; ++j) {
        if (j > 0 && first[j - 1] + runs[j - 1] > p) break;
        const int endedBefore = j == 0 ? kTrue : g(j - 1, p - runs[j - 1]);
        AddClause({-xp, -endedBefore, g(j, p - runs[j]), g(j, p)});
      }
      if (first[k - 1] + runs[k - 1] <= p) AddClause({-xp, -g(k - 1, p - runs[k - 1])});
    }
    if (contradictory_) return Status::kNone;
    if (tooLarge_) return Status::kTooLarge;
  }
  // Every cell gets a valid variable, also one whose clauses all turned out constant.
  solver_->reserve(static_cast<int>(nextVar - 1));
  return Status::kFound;
}

void SatSearch::Exclude(const States& solution) {
  std::vector<int> clause;
  for (std::size_t cell = 0; cell < open_.size(); ++cell) {
    if (open_[cell] != kUnknown) continue;
    const int var = varOf_[cell];
    clause.push_back(solution[cell] == kFilled ? -var : var);
  }
  if (clause.empty()) {
    contradictory_ = true;
    return;
  }
  for (const int lit : clause) solver_->add(lit);
  solver_->add(0);
  // Another solution usually differs in a few cells only: start the search from this one.
  for (const int lit : clause) solver_->phase(-lit);
}

SatSearch::Status SatSearch::Solve(States& out) {
  if (contradictory_) return Status::kNone;
  if (deadline_.Passed()) return Status::kTimeout;
  const int answer = solver_->solve();
  if (answer == 20) return Status::kNone;
  if (answer != 10) return Status::kTimeout;
  out = open_;
  for (std::size_t cell = 0; cell < out.size(); ++cell) {
    if (out[cell] == kUnknown) out[cell] = solver_->val(varOf_[cell]) > 0 ? kFilled : kEmpty;
  }
  return Status::kFound;
}

const char* SatSolverVersion() {
#ifdef VELMARO_CADICAL_RELEASE
  static const std::string version =
      std::string(VELMARO_CADICAL_RELEASE " (") + CaDiCaL::Solver::version() + ")";
  return version.c_str();
#else
  return CaDiCaL::Solver::version();
#endif
}

}  // namespace velmaro::puzzle
