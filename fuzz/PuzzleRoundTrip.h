#pragma once
// The fuzz targets of the puzzle formats share one rule: what a reader accepts is a valid puzzle, and
// written back in the same format, holding no control character, it reads again to the same clues and goal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::fuzz {

inline int RoundTrip(const std::uint8_t* data, std::size_t size, puzzle::PuzzleFormat format) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  puzzle::Puzzle read;
  try {
    read = puzzle::ParsePuzzle(format, text);
  } catch (const Error&) {
    return 0;
  }
  puzzle::ValidateClues(read.clues);  // throws (and so fails) only if the reader let bad clues through
  if (read.goal && !puzzle::Satisfies(*read.goal, read.clues)) std::abort();
  const std::string written = puzzle::WritePuzzle(format, read);
  // Nothing a reader let through may reach a file as a control character.
  if (puzzle::reading::ControlCharacterIn(written)) std::abort();
  const puzzle::Puzzle again = puzzle::ParsePuzzle(format, written);
  if (!(again.clues == read.clues)) std::abort();
  if (again.goal != read.goal) std::abort();
  return 0;
}

}  // namespace velmaro::fuzz
