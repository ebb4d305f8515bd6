#include "cli/Status.h"

#include <cstdio>

#include "cli/Explanations.h"

namespace velmaro::cli {

void PrintError(const std::string& name, const std::string& text) {
  const std::string line = std::string(kProgram) + ": " + Printable(name) + ": " + Printable(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int UsageFailure(const UsageError& error) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, Printable(error.what()).c_str(),
               UsageText(error.subcommand).c_str());
  return kExitUsage;
}

}  // namespace velmaro::cli
