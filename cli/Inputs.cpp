/*
 * Gives standard input a path; other names pass through unchanged.
 */
#include "cli/Inputs.h"

namespace velmaro::cli {

std::string InputPath(const std::string& input) { return input == kStandardInput ? "/dev/stdin" : input; }

}  // namespace velmaro::cli
