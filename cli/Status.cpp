#include "cli/Status.h"

#include <cstdio>

#include "cli/Explanations.h"

namespace velmaro::cli {

void PrintError(const std::string& name, const std::string& text) {
  const std::string line = std::string(kProgram) + ": " + Printable(name) + ": " + Printable(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace velmaro::cli
