#include "cli/Inputs.h"

#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/PictureFiles.h"

namespace velmaro::cli {

namespace {
// What the error texts, which always give an absolute path, call standard input.
constexpr const char* kStandardInputPath = "/dev/stdin";
}  // namespace

std::vector<std::uint8_t> ReadInput(const std::string& input, std::uint64_t maxBytes,
                                    const char* tooLargeText) {
  if (input == kStandardInput)
    return ReadWholeDescriptor(STDIN_FILENO, kStandardInputPath, maxBytes, tooLargeText);
  return ReadWholeFile(input, maxBytes, tooLargeText);
}

std::vector<std::uint8_t> ReadPictureInput(const std::string& input) {
  if (input != kStandardInput) return ReadPictureFile(input);
  const std::string tooLarge = CannotOpenFileText(kStandardInputPath, EFBIG);
  return ReadInput(input, kMaxPictureFileBytes, tooLarge.c_str());
}

MatrixText ReadMatrixInput(const std::string& input) {
  return MatrixTextFromFile(ReadInput(input, MatrixText::kCapacity, texts::kTextExceedsMemo));
}

}  // namespace velmaro::cli
