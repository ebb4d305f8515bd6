#pragma once
// Where each input's result goes, and writing it there without ever leaving a half-written file.
#include <string>
#include <string_view>
#include <vector>

#include "cli/Arguments.h"
#include "platform/Bitmap.h"
#include "platform/MatrixText.h"
#include "platform/PictureFiles.h"

namespace velmaro::cli {

inline constexpr const char* kStandardOutput = "-";

struct OutputPlan {
  std::vector<std::string> paths;  // one per input, in input order
  PictureFileFormat format = PictureFileFormat::Bmp;
};

// Throws UsageError for outputs that cannot be planned (a missing -o, several inputs into one file, two
// inputs onto one output), and Error when the output folder cannot be made. An output folder that does
// not exist yet is made.
OutputPlan PlanOutputs(const Options& options);

// Standard output ("-") and existing targets that are no regular file (/dev/null, a pipe): written
// straight, since no temporary file can replace them.
bool IsDirectTarget(const std::string& path);

// The whole result at once: straight into a direct target, else replacing the file only when complete.
void WriteOutput(const std::string& path, std::string_view bytes);
// A picture in `format` there.
void SavePicture(const std::string& path, const Bitmap& picture, PictureFileFormat format);

class DirectWriter {
 public:
  explicit DirectWriter(const std::string& path);  // Error "Cannot create file ..." when it cannot be opened
  ~DirectWriter();
  DirectWriter(const DirectWriter&) = delete;
  DirectWriter& operator=(const DirectWriter&) = delete;
  void Write(std::string_view bytes);  // Error "Stream write error"
  void Close();                        // the same for a failed close

 private:
  int fd_;
  bool owned_;
};

}  // namespace velmaro::cli
