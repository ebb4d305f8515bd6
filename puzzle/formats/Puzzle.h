#pragma once
// A puzzle as the file formats carry it: its clues, the goal when the file gives one, its signature.
#include <optional>
#include <string>

#include "puzzle/Grid.h"

namespace velmaro::puzzle {

// What a maker may sign a puzzle with; any of it may be empty.
struct PuzzleInfo {
  std::string title;
  std::string author;
  std::string copyright;
  std::string license;
  bool operator==(const PuzzleInfo&) const = default;
};

struct Puzzle {
  Clues clues;
  std::optional<Grid> goal;  // absent: the file gives clues only
  PuzzleInfo info;
};

}  // namespace velmaro::puzzle
