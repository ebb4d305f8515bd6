#pragma once
// The work the puzzle window hands to its worker threads, and the texts of their results. No widgets: the
// window calls these on a snapshot of its grid and shows what they return.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "puzzle/Check.h"
#include "puzzle/Grid.h"
#include "puzzle/Quality.h"

namespace velmaro::ui {

// The command line's default: the window's verdict means what `velmaro-cli check` says.
inline constexpr std::chrono::seconds kCheckTimeout{10};

struct Verdict {
  puzzle::Verdict verdict = puzzle::Verdict::kUndecided;
  puzzle::UndecidedReason reason = puzzle::UndecidedReason::kNone;
  puzzle::Difficulty difficulty;
  std::vector<int> ambiguous;  // several solutions: cells (row * width + column) where the second differs
  std::vector<int> open;       // not line-solvable: cells line logic leaves open
  std::chrono::steady_clock::duration timeout = kCheckTimeout;
  puzzle::Grade grade = puzzle::Grade::kNone;
  puzzle::QualityWarnings warnings;
};

// The check of the grid, with its marks.
Verdict CheckGrid(const puzzle::Grid& grid, const std::atomic<bool>* cancel,
                  std::chrono::steady_clock::duration timeout = kCheckTimeout);

// "единственное решение, решается логикой", "единственное, нужен перебор", "несколько решений",
// "не решено за 10 с", "нет решения" (UTF-8).
std::string VerdictText(const Verdict& verdict);
// "прогонов по линиям: 76, перебор не нужен", or what the search did: "прогонов по линиям: 76, перебор:
// проб клеток 12, ветвлений не понадобилось".
std::string DifficultyText(const Verdict& verdict);
// "сложность: лёгкая" and one line per warning ("закрашено 4.2 % клеток: меньше 10 %", ...); "" for none.
std::string QualityText(const Verdict& verdict);

}  // namespace velmaro::ui
