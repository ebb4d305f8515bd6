#include "cli/Outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string_view>

#include "cli/Inputs.h"
#include "core/Errors.h"
#include "files/Files.h"

namespace velmaro::cli {

namespace {

// The format a file name asks for: its extension, in any case; bitmap for a name without one. A name
// whose extension no writer serves is refused rather than given a bitmap it does not expect.
OutputFormat FormatOfName(const std::string& path) {
  std::string extension = FileExtension(path);
  if (extension.size() < 2 || extension.find('/') != std::string::npos) return OutputFormat::Bmp;
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const std::optional<OutputFormat> format = PictureFormatNamed(std::string_view(extension).substr(1)))
    return *format;
  throw UsageError("cannot write " + extension + " files; use --format " + kPictureFormats);
}

// The input's file name without its extension; a name that is all extension (".hidden") stays whole.
std::string BaseName(const std::string& input) {
  if (input == kStandardInput) return "stdin";
  // "a/b/cat.bmp" is cut to "cat.bmp", then to "cat".
  const std::size_t slash = input.rfind('/');
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::string extension = FileExtension(name);
  return extension.size() < name.size() ? name.substr(0, name.size() - extension.size()) : name;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

const char* PictureExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Bmp:
      return ".bmp";
    case OutputFormat::Jpeg:
      return ".jpg";
    case OutputFormat::Png:
      return ".png";
    case OutputFormat::Pbm:
      return ".pbm";
    case OutputFormat::Tiff:
      return ".tif";
  }
  return ".bmp";
}

bool IsDirectTarget(const std::string& path) {
  if (path == kStandardOutput) return true;
  struct stat st {};
  // A path that does not exist fails stat and is no direct target, so a new file takes the
  // ordinary way.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

PendingFile OpenOutput(const std::string& path, SaveBatch* batch) {
  // The batch plays no part for standard output.
  return path == kStandardOutput ? PendingFile::StandardOutput() : PendingFile(path, batch);
}

PendingFile PictureOutput(const std::string& path, const Bitmap& picture, OutputFormat format) {
  return WriteOutputPicture(picture, format, [&] { return OpenOutput(path); });
}

OutputPlan PlanOutputs(const Options& options) {
  const bool matrix = options.subcommand == Subcommand::kMatrix;
  // Texts may go to standard output, and do when no -o is given.
  const bool grid = options.subcommand == Subcommand::kGrid;
  const bool text = matrix || grid || IsPuzzleCommand(options.subcommand);
  const std::string command = SubcommandName(options.subcommand);
  const std::vector<std::string>& inputs = options.inputs;
  OutputPlan plan;
  plan.format = options.format.value_or(OutputFormat::Bmp);

  if (!options.output || *options.output == kStandardOutput) {
    // A picture goes to standard output only when asked for: on a terminal it would be noise.
    if (!text && !options.output) throw UsageError(command + " needs -o OUT");
    // check writes no file: its verdicts, one per input, go to standard output.
    if (inputs.size() > 1 && options.subcommand != Subcommand::kCheck)
      throw UsageError("several inputs need -o FOLDER");
    plan.paths = {kStandardOutput};
    return plan;
  }

  const std::string& out = *options.output;
  struct stat st {};
  const bool exists = ::stat(out.c_str(), &st) == 0;
  const bool isFolder = exists && S_ISDIR(st.st_mode);
  // A folder would need a name for the clues that can never be their own input's.
  if ((options.subcommand == Subcommand::kClues || options.subcommand == Subcommand::kSheet ||
       options.subcommand == Subcommand::kFix) &&
      (isFolder || out.back() == '/'))
    throw UsageError(command + ": -o names a file, not a folder");
  if (inputs.size() > 1 && exists && !isFolder)
    throw UsageError("'" + out + "' is not a folder; with several inputs -o names a folder");

  if (inputs.size() == 1 && !isFolder && out.back() != '/') {
    if (!options.format && !text) plan.format = FormatOfName(out);
    plan.paths = {out};
  } else {
    const char* extension = grid     ? options.gridOutput->extension
                            : matrix ? ".txt"
                                     : PictureExtension(plan.format);
    std::map<std::string, std::size_t> byName;
    // Names that differ may still be one file, through a link (symbolic or hard): one result would be
    // lost. Devices such as /dev/null take any number of writers.
    std::map<std::pair<dev_t, ino_t>, std::size_t> byFile;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::string path = InFolder(out, BaseName(inputs[i]) + extension);
      auto [at, fresh] = byName.emplace(path, i);
      std::size_t other = at->second;
      struct stat target {};
      if (fresh && ::stat(path.c_str(), &target) == 0 && !S_ISDIR(target.st_mode) &&
          !S_ISCHR(target.st_mode)) {
        const auto [same, unique] = byFile.emplace(std::pair{target.st_dev, target.st_ino}, i);
        fresh = unique;
        other = same->second;
      }
      if (!fresh) {
        std::string text =
            "'" + inputs[other] + "' and '" + inputs[i] + "' would both be written to '" + path + "'";
        if (plan.paths[other] != path) text += " ('" + plan.paths[other] + "' is the same file)";
        throw UsageError(text);
      }
      plan.paths.push_back(std::move(path));
    }
    if (!exists) {
      std::error_code error;
      std::filesystem::create_directories(out, error);
      if (error) throw Error(CannotCreateFileText(out, error.value()));
    }
  }
  return plan;
}

}  // namespace velmaro::cli
