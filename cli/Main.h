#pragma once
// The whole command line, which main() hands over to.

namespace velmaro::cli {

// Parses `argv`, runs, returns the exit status.
int Main(int argc, char** argv);

}  // namespace velmaro::cli
