#pragma once
// A puzzle as files carry it, and the file formats that solvers and puzzle sites read: the ".non" text,
// the webpbn XML, Olšák's ".g", Simon Tatham's Pattern game IDs and plain PBM pictures.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/Grid.h"
#include "puzzle/formats/Puzzle.h"

namespace velmaro::puzzle {

// kMatrix is none of the puzzle formats: a matrix text, read as the window opens one.
enum class PuzzleFormat { kMatrix, kNon, kXml, kG, kSgt, kPbm };

// Decided by the content alone, never by a name; each test looks at what no matrix text can hold.
PuzzleFormat DetectPuzzleFormat(std::string_view text);

// Reads one of the puzzle formats (not kMatrix). Throws Error naming the line of anything malformed;
// the clues are checked (ValidateClues) and a goal must solve them.
Puzzle ParsePuzzle(PuzzleFormat format, std::string_view text);

// Writes one of the puzzle formats (not kMatrix). A PBM picture needs the goal (throws Error without
// one); the other formats carry the goal when there is one, where they can.
std::string WritePuzzle(PuzzleFormat format, const Puzzle& puzzle);

// "non", "xml", "g", "sgt", "pbm"; "matrix" for kMatrix.
std::string_view FormatName(PuzzleFormat format);

// The goal when there is one, else the solution the check finds when it is unique; throws Error
// naming the verdict otherwise. A set `cancel` ends the check soon after, as undecided.
Grid SolutionOf(const Puzzle& puzzle, std::chrono::steady_clock::duration timeout = std::chrono::seconds(10),
                const std::atomic<bool>* cancel = nullptr);

// Each reader alone, for the fuzz targets and tests; ParsePuzzle picks among them.
Puzzle ParseNon(std::string_view text);
Puzzle ParseXml(std::string_view text);
Puzzle ParseG(std::string_view text);
Puzzle ParseSgt(std::string_view text);
Puzzle ParsePbm(std::string_view text);
std::string WriteNon(const Puzzle& puzzle);
std::string WriteXml(const Puzzle& puzzle);
std::string WriteG(const Puzzle& puzzle);
std::string WriteSgt(const Puzzle& puzzle);
std::string WritePbm(const Grid& grid);

}  // namespace velmaro::puzzle
