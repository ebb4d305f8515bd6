#pragma once
// The widely used ".non" puzzle text: width, height, rows and columns blocks, an optional goal.
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/Grid.h"

namespace velmaro::puzzle {

struct NonPuzzle {
  Clues clues;
  std::optional<Grid> goal;  // absent: the puzzle's grid is not known
  std::string title;         // from "title" (or "catalogue" when there is no title); may be empty
};

// Reads leniently as common readers do: lines of other keywords (title, by, copyright, ...) are skipped,
// blank lines, CR LF line ends, a byte-order mark and surrounding spaces are allowed, runs may be separated
// by commas or spaces. A missing width or height is taken from its block. Throws Error naming the line of
// anything malformed: a run that is not a positive number, a block with the wrong number of lines, clues
// that do not fit (see ValidateClues), a goal of the wrong length, with other characters than 0 and 1,
// or one that does not solve the clues.
NonPuzzle ParseNon(std::string_view text);

// width, height, rows and columns blocks ("0" for an empty line) and, with a goal, its goal line; LF line
// ends. A title, when given, comes first.
std::string FormatNon(const Clues& clues, const Grid* goal = nullptr, std::string_view title = {});

// True when some line starts with one of the format's own keywords (width, height, rows, columns), which
// no matrix text can hold.
bool LooksLikeNon(std::string_view text);

}  // namespace velmaro::puzzle
