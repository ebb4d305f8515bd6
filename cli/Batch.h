#pragma once
// Running one subcommand over all its inputs: a pool of -j workers, one error line per failing input in
// input order whatever the number of workers, and the exit status.
#include "cli/Arguments.h"
#include "cli/Outputs.h"

namespace velmaro::cli {

int RunBatch(const Options& options, const OutputPlan& outputs);

}  // namespace velmaro::cli
