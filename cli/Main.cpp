#include "cli/Main.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Explanations.h"
#include "cli/GridCommand.h"
#include "cli/Inputs.h"
#include "cli/Outputs.h"
#include "cli/PuzzleCommands.h"
#include "cli/Status.h"
#include "codecs/Versions.h"
#include "core/Errors.h"
#include "puzzle/SatSearch.h"
#include "system/Cores.h"
#include "system/Signals.h"
#include "writers/PictureWriters.h"

namespace velmaro::cli {

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedArguments parsed;
  OutputPlan outputs;
  try {
    parsed = ParseArguments(args, UsableCores());
    if (parsed.action == Action::kHelp) {
      std::fputs(parsed.helpText.c_str(), stdout);
      return kExitOk;
    }
    if (parsed.action == Action::kVersion) {
      std::printf(
          "%s %s\n%sCaDiCaL %s\nQt %s (loaded only for PNG, GIF, WebP and TIFF inputs and for sheets)\n%s\n",
          kProgram, VELMARO_VERSION, (PictureLibraryVersions() + TiffLibraryVersion()).c_str(),
          puzzle::SatSolverVersion(), VELMARO_QT_VERSION, kLicenceLine);
      return kExitOk;
    }
    try {
      outputs = PlanOutputs(parsed.options);
    } catch (UsageError& e) {
      e.subcommand = parsed.options.subcommand;  // its usage is shown
      throw;
    }
  } catch (const UsageError& e) {
    return UsageFailure(e);
  } catch (...) {
    // The output folder could not be made: no input can succeed.
    PrintError(parsed.options.output.value_or(""), WithFinalStop(CurrentErrorText()));
    return kExitFailed;
  }
  // Typed data is rare: say what the program waits for instead of sitting silent (or at 0 %).
  const std::vector<std::string>& inputs = parsed.options.inputs;
  if (std::find(inputs.begin(), inputs.end(), kStandardInput) != inputs.end() && ::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s: waiting for data on standard input (a terminal; end it with Ctrl-D)\n",
                 kProgram);
    std::fflush(stderr);
  }
  if (IsPuzzleCommand(parsed.options.subcommand)) {
    // The solver has no stop point for Ctrl-C to wait for: an interrupt ends the program as usual, and
    // the clues file is replaced only once it is complete.
    HandleTerminationSignals(FirstSignal::kEnds);
    EndOnBrokenPipes();
    return RunPuzzleCommand(parsed.options, outputs.paths.front());
  }
  // Ctrl-C lets every running input end at its next row and abandon its save; a second one ends the
  // program at once, after removing the temporary files.
  HandleTerminationSignals(FirstSignal::kStops);
  EndOnBrokenPipes();
  if (parsed.options.subcommand == Subcommand::kGrid &&
      parsed.options.gridOutput->kind == GridOutput::Kind::kSheet)
    return RunGridSheets(parsed.options, outputs.paths);
  return RunBatch(parsed.options, outputs);
}

}  // namespace velmaro::cli
