// The texts of a verdict's difficulty say what the search beyond line logic did.
#include <gtest/gtest.h>

#include "ui/puzzle_window/Analysis.h"

namespace velmaro::test {
namespace {

// Passes verdicts with fixed counts to DifficultyText and compares the whole Russian sentence. The
// line runs are named in every case; the search part depends on the verdict and the counts.
TEST(AnalysisTest, TheDifficultySaysWhatTheSearchDid) {
  struct Case {
    puzzle::Verdict verdict;
    puzzle::Difficulty difficulty;
    std::string text;
  };
  // With 12 probes and 0 branchings the text says that no branching was needed; with 7 it gives
  // their number as discarded.
  const Case cases[] = {
      {puzzle::Verdict::kUniqueLineSolvable, {76, 0, 0}, "прогонов по линиям: 76, перебор не нужен"},
      {puzzle::Verdict::kUniqueNeedsSearch,
       {90, 12, 0},
       "прогонов по линиям: 90, перебор: проб клеток 12, ветвлений не понадобилось"},
      {puzzle::Verdict::kSeveral,
       {40, 3, 7},
       "прогонов по линиям: 40, перебор: проб клеток 3, отброшенных ветвлений 7"},
  };
  for (const Case& c : cases) {
    ui::Verdict verdict;
    verdict.verdict = c.verdict;
    verdict.difficulty = c.difficulty;
    EXPECT_EQ(ui::DifficultyText(verdict), c.text);
  }
}

}  // namespace
}  // namespace velmaro::test
