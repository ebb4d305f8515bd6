#pragma once
// The grid of a matrix text, and the matrices of a picture, as the puzzle commands and the puzzle window
// both read them.
#include <cstdint>
#include <span>
#include <vector>

#include "core/Bitmap.h"
#include "files/MatrixText.h"
#include "puzzle/Grid.h"
#include "puzzle/Suggest.h"
#include "puzzle/formats/PuzzleFile.h"

namespace velmaro::puzzle {

// The grid of a matrix text: refused with decoding's own texts where decoding would refuse it ("Вы не
// загрузили матрицу." when empty), then as Grid::FromRows refuses rows of different lengths. The rows are
// the lines decoding reads, taken whole even past the 4096 characters a decoded row keeps.
Grid MatrixGrid(MatrixText text);

// The format a file's bytes (or its first bytes) call for, as ReadPuzzleFile decides it: by the text before
// the first zero byte, or by the characters of UTF-16 and UTF-32 text.
PuzzleFormat PuzzleFormatOfFile(std::span<const std::uint8_t> bytes);

// A puzzle file (.non, XML, .g, game ID, PBM) when its content says so, else a matrix text file read as
// the window opens one, whose goal is the matrix itself. Read once, in bounded pieces.
Puzzle ReadPuzzleFile(const std::string& path);

// The matrix text of a grid as matrix creation writes it: "0" and "1", CR LF after every line.
std::string MatrixTextOf(const Grid& grid);

// The matrix of the picture at a threshold, made as matrix creation makes it; safe from several threads.
GridMaker PictureGrids(const Bitmap& picture);

// The grey level of every pixel, row by row, as the black test weighs it: what a repair's visual costs
// are measured from.
std::vector<std::uint8_t> PictureGreys(const Bitmap& picture);

}  // namespace velmaro::puzzle
