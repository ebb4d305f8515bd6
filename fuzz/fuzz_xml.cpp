// Reads arbitrary bytes as the webpbn puzzle XML; see PuzzleRoundTrip.h.
#include "fuzz/PuzzleRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velmaro::fuzz::RoundTrip(data, size, velmaro::puzzle::PuzzleFormat::kXml);
}
