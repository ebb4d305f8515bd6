#pragma once
// What the program returns, and how it reports a failing input.
#include <string>

#include "cli/Arguments.h"  // kProgram

namespace velmaro::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 130;  // the shell's code for an interrupt

// The command line speaks English: a text of the windows' (they speak Russian) in its own words, any
// other as it is.
std::string InEnglish(const std::string& text);
// "velmaro-cli: NAME: TEXT" on standard error, control bytes shown as escapes so it stays one line.
void PrintError(const std::string& name, const std::string& text);
// A command line that cannot be run: its text and the command's usage on standard error; kExitUsage.
int UsageFailure(const UsageError& error);

}  // namespace velmaro::cli
