#pragma once
// Running one subcommand over all its inputs: a pool of -j workers, one error line per failing input in
// input order whatever the number of workers, and the exit status.
#include "cli/Arguments.h"
#include "cli/Outputs.h"
#include "platform/Bitmap.h"

namespace velmaro::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 130;  // the shell's code for an interrupt

int RunBatch(const Options& options, const OutputPlan& outputs);

// "velmaro-cli: NAME: TEXT" on standard error, control bytes shown as escapes so it stays one line.
void PrintError(const std::string& name, const std::string& text);
// A picture opened by its content, decoded by up to `threads` threads; with `mustHoldPixels` an empty one
// is refused as the windows do.
Bitmap OpenPicture(const std::string& input, bool mustHoldPixels, unsigned threads);
// `picture`, or the windows' refusal when it has no pixels.
Bitmap HoldingPixels(Bitmap picture);

// The whole program: parses `argv`, runs, returns the exit status.
int Main(int argc, char** argv);

}  // namespace velmaro::cli
