// Reads arbitrary bytes as a Pattern game ID; see PuzzleRoundTrip.h.
#include "fuzz/PuzzleRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velmaro::fuzz::RoundTrip(data, size, velmaro::puzzle::PuzzleFormat::kSgt);
}
