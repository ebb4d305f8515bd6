#pragma once
// What several benchmarks share: the priority left as started, and a main that takes --photo=PATH.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "system/Priority.h"

namespace velmaro::bench {

// The window sets the idle priority when created; a benchmark measures at the priority it was started with.
class UnchangedPriority final : public PriorityBackend {
 public:
  std::vector<int> Threads() override { return {}; }
  bool Apply(int, int, int) override { return true; }
  bool ApplyGroup(int) override { return true; }
  std::optional<ThreadScheduling> ReadCallingThread() override { return ThreadScheduling{}; }
};

// The benchmark photo made by make-photo.sh into bench/out.
inline std::string DefaultPhoto(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "out" / name).string();
}

// Runs the benchmarks; --photo=PATH replaces `photoPath`, which must exist.
inline int RunWithPhoto(int argc, char** argv, std::string& photoPath) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--photo=", 8) == 0)
      photoPath = argv[i] + 8;
    else
      args.push_back(argv[i]);
  }
  if (!std::filesystem::exists(photoPath)) {
    std::fprintf(stderr, "%s is missing: run make-photo.sh %s (from the shared bench folder) first\n",
                 photoPath.c_str(), std::filesystem::path(photoPath).parent_path().c_str());
    return 1;
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace velmaro::bench
