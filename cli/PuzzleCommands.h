#pragma once
// clues, check and suggest: a matrix (or a .non puzzle) as a nonogram, and the thresholds of a picture
// that make a good one.
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "core/Bitmap.h"
#include "files/MatrixText.h"
#include "puzzle/Grid.h"
#include "puzzle/Suggest.h"
#include "puzzle/formats/PuzzleFile.h"
#include "sheet/Sheet.h"

namespace velmaro::cli {

// A puzzle file (.non, XML, .g, game ID, PBM) when its content says so, else a matrix text file read as
// the window opens one, whose goal is the matrix itself.
puzzle::Puzzle ReadPuzzle(const std::string& path);

// suggest's options from the command line's (--from, --to, --timeout, -j).
puzzle::SuggestOptions SuggestOptionsOf(const Options& options);

// The title, author, copyright and license given on the command line, in place of the puzzle's own.
void Sign(const Options& options, puzzle::PuzzleInfo& info);
// The puzzle in a clues format, as clues writes it.
std::string CluesIn(CluesFormat format, puzzle::Puzzle& puzzle, const Options& options);
// The sheet of the puzzle, as sheet renders it (Qt's module loaded on first use).
sheet::SheetFiles RenderSheet(const Options& options, const puzzle::Puzzle& puzzle, SheetFileFormat format);

// Runs clues, suggest, sheet or fix on options.inputs[0], check on each input; `output` is where clues go
// ("-" standard output). Returns the exit status; errors are printed as "velmaro-cli: NAME: TEXT" with
// status 1.
int RunPuzzleCommand(const Options& options, const std::string& output);

}  // namespace velmaro::cli
