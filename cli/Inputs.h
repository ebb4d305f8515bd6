#pragma once
// The inputs of the command line: files, and standard input named "-".
#include <string>

namespace velmaro::cli {

inline constexpr const char* kStandardInput = "-";

// The path that reads `input`: standard input is reopened through its name, so that every reader takes
// it as it takes a pipe, and the error texts, which always give an absolute path, name it.
std::string InputPath(const std::string& input);

}  // namespace velmaro::cli
