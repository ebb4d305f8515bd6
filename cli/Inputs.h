#pragma once
// Reading an input of the command line: a file, or standard input when it is named "-".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MatrixText.h"

namespace velmaro::cli {

inline constexpr const char* kStandardInput = "-";

// The whole input, refused above `maxBytes` with `tooLargeText`, in the errors of ReadWholeFile.
std::vector<std::uint8_t> ReadInput(const std::string& input, std::uint64_t maxBytes,
                                    const char* tooLargeText);
// A picture's bytes, under the cap of ReadPictureFile.
std::vector<std::uint8_t> ReadPictureInput(const std::string& input);
// A matrix as ReadMatrixFile reads it.
MatrixText ReadMatrixInput(const std::string& input);

}  // namespace velmaro::cli
