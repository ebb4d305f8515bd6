#pragma once
// Readers for the sample puzzles: matrix text files and MathProg clue tables.
#include <string>

#include "puzzle/Grid.h"

namespace velmaro::test {

// A matrix text file: lines of digits, CR LF or LF.
puzzle::Grid ReadMatrixGrid(const std::string& path);
std::string ReadText(const std::string& path);
// The clue tables of a MathProg data file (param m, n, row and col with "." for no run).
puzzle::Clues ReadMathProgClues(const std::string& path);

}  // namespace velmaro::test
