#pragma once
// Search by a CDCL SAT solver: the clues encoded exactly over the cells still open.
#include <memory>

#include "puzzle/Propagation.h"

namespace CaDiCaL {
class Solver;
}

namespace velmaro::puzzle {

// Clause literals above this are not encoded: the solver's memory stays bounded.
inline constexpr std::int64_t kMaxSearchLiterals = std::int64_t{1} << 24;
// Nor an encoding whose variables and literals would take the solver above this (a whole photo's grid
// left open by line solving): it ends as too large before the solver allocates for it.
inline constexpr std::int64_t kMaxSearchBytes = std::int64_t{384} << 20;

class SatSearch {
 public:
  enum class Status { kFound, kNone, kTimeout, kTooLarge };
  // Finding some solution, or another one next to a solution already known: each has its own tuning.
  enum class Goal { kAny, kAnother };

  SatSearch(const Clues& clues, const Deadline& deadline, Counters& counters);
  ~SatSearch();

  // Encodes the clues given what `cells` settles already (sound deductions only: no solution is lost).
  // kNone: the encoding itself is contradictory.
  Status Encode(const States& cells, LineSolver& solver, Goal goal);
  // Excludes this solution: afterwards only solutions differing on some open cell remain.
  void Exclude(const States& solution);
  // A complete solution into `out` (states kEmpty/kFilled).
  Status Solve(States& out);

 private:
  struct Watch;
  void AddClause(std::initializer_list<int> literals);

  const Clues& clues_;
  const Deadline& deadline_;
  Counters& counters_;
  bool OverBudget(std::int64_t variables) const;

  States open_;             // cells as settled when encoding
  std::vector<int> varOf_;  // the variable of each open cell, 0 for a settled one
  std::unique_ptr<CaDiCaL::Solver> solver_;
  std::unique_ptr<Watch> watch_;
  std::int64_t literals_ = 0;
  bool contradictory_ = false;
  bool tooLarge_ = false;
};

// The SAT solver's own version ("1.5.3"), for --version.
const char* SatSolverVersion();

}  // namespace velmaro::puzzle
