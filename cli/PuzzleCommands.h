#pragma once
// clues, check and suggest: a matrix (or a .non puzzle) as a nonogram, and the thresholds of a picture
// that make a good one.
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "platform/Bitmap.h"
#include "platform/MatrixText.h"
#include "puzzle/Grid.h"
#include "puzzle/Suggest.h"

namespace velmaro::cli {

struct PuzzleInput {
  puzzle::Clues clues;
  std::optional<puzzle::Grid> goal;  // the matrix itself, or a .non file's goal
  std::string title;                 // a .non file's
};

// A .non puzzle when its content says so, else a matrix text file read as the window opens one.
PuzzleInput ReadPuzzle(const std::string& path);

// Runs clues, check or suggest on options.inputs[0]; `output` is where clues go ("-" standard output).
// Returns the exit status; errors are printed as "velmaro-cli: NAME: TEXT" with status 1.
int RunPuzzleCommand(const Options& options, const std::string& output);

}  // namespace velmaro::cli
