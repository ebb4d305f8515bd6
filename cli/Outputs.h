#pragma once
// Where each input's result goes, and writing it there without ever leaving a half-written file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Arguments.h"
#include "core/Bitmap.h"
#include "files/Files.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "writers/PictureWriters.h"

namespace velmaro::cli {

inline constexpr const char* kStandardOutput = "-";

// The extension a folder's results get.
const char* PictureExtension(OutputFormat format);

struct OutputPlan {
  std::vector<std::string> paths;  // one per input, in input order
  OutputFormat format = OutputFormat::Bmp;
};

// Throws UsageError for outputs that cannot be planned (a missing -o, several inputs into one file, two
// inputs onto one output), and Error when the output folder cannot be made. An output folder that does
// not exist yet is made.
OutputPlan PlanOutputs(const Options& options);

// Standard output ("-") and existing targets that are no regular file (/dev/null, a pipe): written
// straight, since no temporary file can replace them.
bool IsDirectTarget(const std::string& path);

// The save of one output: standard output for "-", else the shared file writer.
PendingFile OpenOutput(const std::string& path, SaveBatch* batch = nullptr);
// A picture's save there in `format`, written and waiting for its commit.
PendingFile PictureOutput(const std::string& path, const Bitmap& picture, OutputFormat format);

}  // namespace velmaro::cli
