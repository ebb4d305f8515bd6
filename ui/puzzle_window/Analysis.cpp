#include "ui/puzzle_window/Analysis.h"

#include <cstdio>

namespace velmaro::ui {

Verdict CheckGrid(const puzzle::Grid& grid, const std::atomic<bool>* cancel,
                  std::chrono::steady_clock::duration timeout) {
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
    for (const auto& [row, column] : result.differences)
      verdict.ambiguous.push_back(row * grid.width + column);
  }
  if (result.verdict == puzzle::Verdict::kSeveral || result.verdict == puzzle::Verdict::kUniqueNeedsSearch) {
    // Where a solver by lines gets stuck, for several solutions too: line solving again is a fraction
    // of the check just done.
    const puzzle::LineSolveResult lines = puzzle::SolveByLines(puzzle::CluesOf(grid), {}, timeout);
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
      return "единственное решение, решается логикой";
    case puzzle::Verdict::kUniqueNeedsSearch:
      return "единственное, нужен перебор";
    case puzzle::Verdict::kSeveral:
      return "несколько решений";
    case puzzle::Verdict::kNoSolution:
      return "нет решения";
    case puzzle::Verdict::kUndecided:
      break;
  }
  if (verdict.reason == puzzle::UndecidedReason::kTooLarge) return "не решено: слишком велика для перебора";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(verdict.timeout).count();
  return "не решено за " + std::to_string(seconds) + " с";
}

std::string DifficultyText(const Verdict& verdict) {
  const puzzle::Difficulty& d = verdict.difficulty;
  std::string text = "прогонов по линиям: " + std::to_string(d.lineSolves);
  if (verdict.verdict == puzzle::Verdict::kUniqueLineSolvable) return text + ", перебор не нужен";
  // What the search beyond line logic did: probes of single cells, and branches refuted past them.
  text += ", перебор: проб клеток " + std::to_string(d.probes);
  if (d.searchNodes == 0) return text + ", ветвлений не понадобилось";
  return text + ", отброшенных ветвлений " + std::to_string(d.searchNodes);
}

std::string QualityText(const Verdict& verdict) {
  std::string text;
  switch (verdict.grade) {
    case puzzle::Grade::kEasy:
      text = "сложность: лёгкая\n";
      break;
    case puzzle::Grade::kMedium:
      text = "сложность: средняя\n";
      break;
    case puzzle::Grade::kHard:
      text = "сложность: трудная\n";
      break;
    case puzzle::Grade::kVeryHard:
      text = "сложность: очень трудная\n";
      break;
    case puzzle::Grade::kNone:
      break;
  }
  const puzzle::QualityWarnings& w = verdict.warnings;
  char share[32];
  std::snprintf(share, sizeof share, "%.1f", 100.0 * w.filledShare);
  if (w.fewFilled) text += "закрашено " + std::string(share) + " % клеток: меньше 10 %\n";
  if (w.manyFilled) text += "закрашено " + std::string(share) + " % клеток: больше 80 %\n";
  std::string border;
  auto add = [&](int count, const char* where) {
    if (!count) return;
    border += (border.empty() ? "" : ", ") + std::string(where) + ": " + std::to_string(count);
  };
  add(w.emptyTop, "сверху");
  add(w.emptyBottom, "снизу");
  add(w.emptyLeft, "слева");
  add(w.emptyRight, "справа");
  if (!border.empty()) text += "пустые линии по краям (" + border + ")\n";
  if (!w.longRows.empty() || !w.longColumns.empty()) {
    text += "подсказки длиннее, чем умещается у сетки: строк " + std::to_string(w.longRows.size()) +
            ", столбцов " + std::to_string(w.longColumns.size()) + "\n";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace velmaro::ui
