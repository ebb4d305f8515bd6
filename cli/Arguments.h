#pragma once
// The command line of velmaro-cli: subcommand, inputs and options, checked before any work starts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/GridImport.h"
#include "writers/PictureWriters.h"

namespace velmaro::cli {

inline constexpr const char* kProgram = "velmaro-cli";

enum class Subcommand {
  kMatrix,
  kDecode,
  kBw,
  kResize,
  kConvert,
  kClues,
  kCheck,
  kSuggest,
  kSheet,
  kFix,
  kGrid
};

// The puzzle subcommands take one input (a MATRIX or, for suggest, a PICTURE).
bool IsPuzzleCommand(Subcommand subcommand);

enum class CluesFormat { kText, kNon, kXml, kG, kSgt, kPbm };
enum class SheetFileFormat { kPdf, kSvg, kPng };
// What grid writes: the matrix text, a puzzle file of clues, or a sheet.
struct GridOutput {
  enum class Kind { kMatrix, kClues, kSheet } kind = Kind::kMatrix;
  CluesFormat clues = CluesFormat::kText;
  SheetFileFormat sheet = SheetFileFormat::kPdf;
  const char* extension = ".txt";  // of each file in an output folder
};

struct Options {
  Subcommand subcommand = Subcommand::kMatrix;
  std::vector<std::string> inputs;
  std::optional<std::string> output;  // -o; "-" is standard output
  int threshold = 127;                // the settings window's defaults
  int blur = 3;
  std::optional<std::int64_t> width;  // as typed; the fields' ranges are applied later
  std::optional<std::int64_t> height;
  std::optional<OutputFormat> format;
  unsigned jobs = 1;
  std::optional<std::uint64_t> memoryBudget;  // bytes; default: half of the available memory
  bool quiet = false;
  CluesFormat cluesFormat = CluesFormat::kText;
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10);  // each check, each threshold
  bool timeoutGiven = false;
  bool givens = false;
  bool fixes = false;
  int fixesMax = 10;
  bool fixesMaxGiven = false;
  int from = 1;  // suggest's thresholds
  int to = 255;
  // What a maker signs a puzzle with (clues and sheet); each replaces what the file says.
  std::optional<std::string> title, author, copyright, license;
  // sheet
  std::string page = "a4";
  bool russian = false;  // --lang ru: the sheet's captions and notices
  double cellMm = 5.0;
  int dpi = 300;
  bool solution = false;
  bool json = false;                           // check, suggest
  std::optional<SheetFileFormat> sheetFormat;  // else from the output's extension
  // fix
  std::optional<std::string> picture;  // the picture the matrix was made from, one pixel per cell
  int maxChanges = 30;
  // grid
  imaging::ImportSettings grid;
  bool autoThreshold = false;
  bool repair = false;
  std::optional<GridOutput> gridOutput;  // --format; else from the output's extension
};

// The picture formats written, as --format names them.
inline constexpr const char* kPictureFormats = "bmp|jpeg|png|pbm|tiff";
// "bmp", "jpeg" or "jpg", "png", "pbm", "tiff" or "tif" (lower case); nullopt for any other.
std::optional<OutputFormat> PictureFormatNamed(std::string_view name);

enum class Action { kRun, kHelp, kVersion };

struct ParsedArguments {
  Action action = Action::kRun;
  Options options;
  std::string helpText;  // kHelp: the whole program's, or the one subcommand's
};

// A command line that cannot be run as given: exit status 2 with the short usage text.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::optional<Subcommand> subcommand;  // whose usage to show; none: every subcommand's
};

// `args` without the program name. `defaultJobs` is what -j means when not given.
ParsedArguments ParseArguments(const std::vector<std::string>& args, unsigned defaultJobs);

const char* SubcommandName(Subcommand subcommand);
std::string UsageText(std::optional<Subcommand> subcommand = std::nullopt);
std::string HelpText();
// One subcommand's options, in the form `velmaro-cli help COMMAND` prints.
std::string HelpText(Subcommand subcommand);

}  // namespace velmaro::cli
