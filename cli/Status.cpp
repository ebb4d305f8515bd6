/*
 * Puts failures on standard error: a failing input's text passes through InEnglish, then
 * Printable, while a bad command line also gets its usage and an exit status.
 */
#include "cli/Status.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "cli/Explanations.h"
#include "core/Errors.h"
#include "core/WindowTexts.h"

namespace velmaro::cli {

std::string InEnglish(const std::string& text) {
  // The window's Russian texts that shared code throws, as the command line says them.
  static constexpr std::pair<const char*, const char*> kTexts[] = {
      {texts::kNoPicture, "The picture has no pixels."},
      {texts::kNoMatrix, "The matrix is empty."},
      {texts::kStopped, "Interrupted."},
  };
  for (const auto& [window, english] : kTexts) {
    const std::string_view own = window;
    // Only the start must match, so whatever follows a known text is kept after its English
    // wording.
    if (text.compare(0, own.size(), own) == 0) return english + text.substr(own.size());
  }
  return text;
}

void PrintError(const std::string& name, const std::string& text) {
  // Translation precedes escaping, so the comparison sees the original bytes; the final newline is
  // added unescaped.
  const std::string line =
      std::string(kProgram) + ": " + Printable(name) + ": " + Printable(InEnglish(text)) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int UsageFailure(const UsageError& error) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, Printable(error.what()).c_str(),
               UsageText(error.subcommand).c_str());
  return kExitUsage;
}

}  // namespace velmaro::cli
