// Reads arbitrary bytes as a ".non" puzzle. What it accepts must write back and read again to the same
// clues and goal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  puzzle::Puzzle puzzle;
  try {
    puzzle = puzzle::ParseNon(text);
  } catch (const Error&) {
    return 0;
  }
  if (puzzle.goal && !puzzle::Satisfies(*puzzle.goal, puzzle.clues)) std::abort();
  const std::string written = puzzle::WriteNon(puzzle);
  const puzzle::Puzzle again = puzzle::ParseNon(written);
  if (!(again.clues == puzzle.clues)) std::abort();
  if (puzzle.goal.has_value() != again.goal.has_value()) std::abort();
  if (puzzle.goal && again.goal->cells != puzzle.goal->cells) std::abort();
  return 0;
}
