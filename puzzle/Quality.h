#pragma once
// What a maker wants to know of a puzzle beside its verdict: how hard it is, and what puzzle sites warn
// about before publishing one.
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/Check.h"
#include "puzzle/Grid.h"

namespace velmaro::puzzle {

// From the line solver's work, per line of the puzzle (runs / (width + height)):
//   easy       line-solvable, at most 5 runs per line
//   medium     line-solvable, more than 5 runs per line
//   hard       unique, probing settles it without a search, at most 100 runs per line
//   very hard  unique, and the search is needed or more than 100 runs per line
// Puzzles with several solutions or none, or undecided, have no grade.
enum class Grade { kNone, kEasy, kMedium, kHard, kVeryHard };
inline constexpr double kEasyRunsPerLine = 5;
inline constexpr double kHardRunsPerLine = 100;

Grade GradeOf(Verdict verdict, const Difficulty& difficulty, int width, int height);
// "easy", "medium", "hard", "very hard"; "" for none.
std::string_view GradeText(Grade grade);

// The fill share that makes a picture puzzle: under it a grid is mostly blank, over it mostly black.
inline constexpr double kMinFill = 0.10;
inline constexpr double kMaxFill = 0.80;
inline bool GoodFill(double share) { return share >= kMinFill && share <= kMaxFill; }

inline constexpr int kLongClueNumbers = 5;

struct QualityWarnings {
  int width = 0, height = 0;
  double filledShare = 0;   // 0..1
  bool fewFilled = false;   // under kMinFill
  bool manyFilled = false;  // over kMaxFill
  // Empty lines along each border: the picture would lose nothing by cropping them.
  int emptyTop = 0, emptyBottom = 0, emptyLeft = 0, emptyRight = 0;
  // Lines whose clue has more than kLongClueNumbers numbers and more than a third of their cells: printed
  // one number a cell, such a clue needs a margin wider than a sheet leaves beside the grid. (row or
  // column from 0, numbers)
  std::vector<std::pair<int, int>> longRows, longColumns;
  bool Any() const {
    return fewFilled || manyFilled || emptyTop || emptyBottom || emptyLeft || emptyRight ||
           !longRows.empty() || !longColumns.empty();
  }
};

QualityWarnings WarningsOf(const Grid& grid);

// One "warning: ..." line per kind, for the command line.
std::string FormatWarnings(const QualityWarnings& warnings);
// "grade: easy" when the puzzle has one, then the warnings of `grid` (none when it is empty).
std::string FormatQuality(const CheckResult& result, const Grid& grid);

}  // namespace velmaro::puzzle
