#pragma once
// The inputs of the command line: files, and standard input named "-".
#include <string>

#include "core/Bitmap.h"

namespace velmaro::cli {

inline constexpr const char* kStandardInput = "-";

// The path that reads `input`: standard input is reopened through its name, so that every reader takes
// it as it takes a pipe, and the error texts, which always give an absolute path, name it.
std::string InputPath(const std::string& input);

// A picture opened by its content, decoded by up to `threads` threads; with `mustHoldPixels` an empty one
// is refused as the windows do.
Bitmap OpenPicture(const std::string& input, bool mustHoldPixels, unsigned threads);
// `picture`, or the windows' refusal when it has no pixels.
Bitmap HoldingPixels(Bitmap picture);

}  // namespace velmaro::cli
