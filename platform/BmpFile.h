#pragma once
// Windows bitmap files: every header and pixel kind, read defensively; written in the picture's own format.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"

namespace velmaro {

// Throws Error("Bitmap image is not valid") for a file that is no bitmap, "Stream read error" when the
// pixel data ends early, and the too-large text for pictures above Bitmap::kMaxPixels.
Bitmap ReadBmp(std::span<const std::uint8_t> file);
// The file bytes of a picture; a run-length picture unchanged since it was read gives its file back.
std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap);

}  // namespace velmaro
