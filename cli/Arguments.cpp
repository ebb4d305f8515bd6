/*
 * Turns the words of the command line into a ParsedArguments: a subcommand with its checked
 * options, or a help or version request. ParseArguments first lets Locate find the subcommand and
 * move earlier options behind its name; ParseCommand then checks the option words, lets CLI11
 * split them, and runs the matching rows' apply functions on one Options before the checks that
 * span several options. Two tables, kOptions and the list in Commands(), drive parsing, help,
 * usage and suggestions, so these stay in step. Mistakes leave as UsageError, while a table that
 * lacks a row raises std::logic_error.
 */
#include "cli/Arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>

#include "puzzle/formats/TextReading.h"
#include "sheet/Sheet.h"

namespace velmaro::cli {

namespace {

// Past this a timeout is no bound at all; it also keeps the clock's arithmetic far from overflow.
constexpr double kMaxTimeoutSeconds = 1e6;

// A whole decimal integer with an optional sign, nothing around it.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  // The sign is taken off by hand because from_chars accepts no plus sign, and none at all for an
  // unsigned type.
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // all_of is true for an empty range, so an empty text or a lone sign needs the test of its own.
  // The digit test also refuses a second sign, as in "+-5".
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Read as unsigned so that the magnitude of the smallest negative number, one above the largest
  // positive one, fits.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  // "9223372036854775808" is refused, but the same digits with a minus sign pass, since the
  // negative range reaches one further.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The smallest value is returned directly: its magnitude does not fit the signed type, so it
  // cannot be converted and then negated.
  if (negative)
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::int64_t WholeNumber(const std::string& option, const std::string& value) {
  const std::optional<std::int64_t> number = ParseInteger(value);
  if (!number) throw UsageError(option + " needs a whole number, not '" + value + "'");
  return *number;
}

// Gives two different errors: one for text that is no whole number, one for a number outside min
// to max. The range text is only for the message and must be kept equal to the limits by hand.
std::int64_t IntegerValue(const std::string& option, const std::string& value, std::int64_t min,
                          std::int64_t max, const char* range) {
  const std::int64_t number = WholeNumber(option, value);
  if (number < min || number > max) throw UsageError(option + " must be " + range + ", not " + value);
  return number;
}

// A plain decimal ("10", "0.5", "2."): no sign, exponent or words such as "inf".
std::optional<double> PlainDecimal(const std::string& value) {
  // Filters the characters before from_chars sees them, because from_chars itself would take a
  // minus sign, an exponent, "inf" and "nan".
  const auto digitOrPoint = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  const bool plain = std::all_of(value.begin(), value.end(), digitOrPoint) &&
                     std::count(value.begin(), value.end(), '.') <= 1 && value != "." && !value.empty();
  if (!plain) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The text is known to be a plain decimal here, so a failure means that it does not fit a
  // double. Infinity then fails the callers' upper limits, so a number with 400 digits is reported
  // as out of range, not as no number.
  if (error != std::errc() || end != value.data() + value.size())
    return std::numeric_limits<double>::infinity();
  return number;
}

// Needs no lower limit, as PlainDecimal takes no sign. Zero is accepted.
std::chrono::steady_clock::duration SecondsValue(const std::string& option, const std::string& value) {
  const std::optional<double> seconds = PlainDecimal(value);
  if (!seconds) throw UsageError(option + " needs a number of seconds, not '" + value + "'");
  // Must come before the cast: converting a floating value that does not fit the clock's integer
  // ticks is undefined. With nanosecond ticks the largest accepted value is 1e15, far below the
  // limit of about 9.2e18.
  if (*seconds > kMaxTimeoutSeconds) throw UsageError(option + " must be 0 to 1000000 seconds, not " + value);
  using Duration = std::chrono::steady_clock::duration;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds));
}

// The limits come from the sheet's constants, but the message spells them out, so a change of the
// constants needs a change of the text.
double MillimetresValue(const std::string& option, const std::string& value) {
  const std::optional<double> mm = PlainDecimal(value);
  if (!mm || *mm < sheet::kMinCellMm || *mm > sheet::kMaxCellMm)
    throw UsageError(option + " must be 1 to 50 millimetres, not '" + value + "'");
  return *mm;
}

// A title and the like go into files and onto terminals, where a control character would act.
std::string PrintableValue(const std::string& option, const std::string& value) {
  // ControlCharacterIn gives a description of what it found, which completes the message; no
  // result means that the value is kept as it is.
  if (const auto control = puzzle::reading::ControlCharacterIn(value))
    throw UsageError(option + " holds " + *control);
  return value;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text have where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// grid's outputs by their names, which are also their files' extensions (matrix: .txt, clues: .clues).
std::optional<GridOutput> GridOutputNamed(const std::string& name) {
  using Kind = GridOutput::Kind;
  // Each row fills in the fields of the other kinds too: a matrix row's clue and sheet formats,
  // for instance, are only placeholders beside its Kind. "matrix" and "txt" are two names for one
  // output.
  static const struct {
    const char* name;
    GridOutput output;
  } kKinds[] = {
      {"matrix", {Kind::kMatrix, CluesFormat::kText, SheetFileFormat::kPdf, ".txt"}},
      {"txt", {Kind::kMatrix, CluesFormat::kText, SheetFileFormat::kPdf, ".txt"}},
      {"clues", {Kind::kClues, CluesFormat::kText, SheetFileFormat::kPdf, ".clues"}},
      {"non", {Kind::kClues, CluesFormat::kNon, SheetFileFormat::kPdf, ".non"}},
      {"xml", {Kind::kClues, CluesFormat::kXml, SheetFileFormat::kPdf, ".xml"}},
      {"g", {Kind::kClues, CluesFormat::kG, SheetFileFormat::kPdf, ".g"}},
      {"sgt", {Kind::kClues, CluesFormat::kSgt, SheetFileFormat::kPdf, ".sgt"}},
      {"pbm", {Kind::kClues, CluesFormat::kPbm, SheetFileFormat::kPdf, ".pbm"}},
      {"pdf", {Kind::kSheet, CluesFormat::kText, SheetFileFormat::kPdf, ".pdf"}},
      {"svg", {Kind::kSheet, CluesFormat::kText, SheetFileFormat::kSvg, ".svg"}},
      {"png", {Kind::kSheet, CluesFormat::kText, SheetFileFormat::kPng, ".png"}},
  };
  // The comparison is exact, so callers lower the case of the name first.
  for (const auto& kind : kKinds)
    if (name == kind.name) return kind.output;
  return std::nullopt;
}

// The output's kind from --format, else from OUT's extension, else the matrix.
void TakeGridOutput(Options& o) {
  // A kind set by --format wins, which is why this runs after the options have been applied.
  if (o.gridOutput) return;
  if (o.output && *o.output != "-") {
    const std::string name = Lower(*o.output);
    const std::size_t dot = name.rfind('.'), slash = name.rfind('/');
    // The dot must belong to the file name and not to a folder, and after a slash it must not be
    // the name's first character. "v1.2/out" has no extension, and "out/.pdf" has its slash at 3
    // and its dot at 4, which is not above 3 + 1. An unknown extension leaves the kind unset.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
      o.gridOutput = GridOutputNamed(name.substr(dot + 1));
  }
  if (!o.gridOutput) o.gridOutput = GridOutputNamed("matrix");
}

// ---------------------------------------------------------------------------------------------------
// The options. To add one: a row here (its checks in `apply`), then its id in the rows of the
// subcommands that take it (kCommands below). Help texts, bundling and suggestions follow from these rows.

enum class Opt {
  kOutput,
  kThreshold,
  kFormat,
  // Ids are unique but names are not: --format has four ids and --threshold two, each with its own
  // help and checks. A subcommand lists the one that suits it.
  kCluesFormat,
  kWidth,
  kHeight,
  kBlur,
  kTimeout,
  kGivens,
  kFixes,
  kMax,
  kFrom,
  kTo,
  kJobs,
  kMemory,
  kQuiet,
  kTitle,
  kAuthor,
  kCopyright,
  kLicense,
  kSheetFormat,
  kPage,
  kLang,
  kCell,
  kDpi,
  kSolution,
  kJson,
  kPicture,
  kMaxChanges,
  kSize,
  kFit,
  kMode,
  kShare,
  kGridThreshold,
  kLevels,
  kGamma,
  kGridFormat,
  kRepair,
  kHelp,
  kVersion,
};

// One option as the tables know it. The same row feeds the parser, the help and the error
// messages.
struct OptionEntry {
  Opt id;
  const char* shortName;  // "-t", or "" for none
  const char* longName;   // "--threshold"; also the name in error messages
  const char* value;      // the value's name in the help; nullptr for a flag
  const char* help;       // lines after the first start with a line break
  // Checks the value and stores it, or throws UsageError. It receives the long name even when the
  // short one was typed, and an empty value for a flag. It is null for help and version, which
  // ParseCommand handles itself.
  void (*apply)(Options& options, const std::string& name, const std::string& value);
};

// The whole program's help lists the rows in this order. The apply functions are lambdas without
// captures, so they convert to plain function pointers and can keep state only in the Options they
// are given.
const OptionEntry kOptions[] = {
    {Opt::kOutput, "-o", "--output", "OUT",
     "one input: the output file (\"-\" is standard output; without -o the matrix\n"
     "and the clues go there). Several inputs, or an existing folder: the folder\n"
     "(made when missing), each result named after its input with .txt, .bmp or .jpg",
     [](Options& o, const std::string& name, const std::string& value) {
       if (value.empty()) throw UsageError(name + " needs a file or folder name");
       o.output = value;
     }},
    {Opt::kThreshold, "-t", "--threshold", "N",
     "darkness threshold, 1 to 255 (default 127); matrix and bw: or auto, the\n"
     "threshold suggest picks for each picture",
     [](Options& o, const std::string& name, const std::string& value) {
       // The row is shared with fix, where auto is not a threshold: there the word goes on to
       // IntegerValue and is refused. This reads o.subcommand, so the subcommand must be set
       // before the options are applied.
       o.autoThreshold =
           Lower(value) == "auto" && (o.subcommand == Subcommand::kMatrix || o.subcommand == Subcommand::kBw);
       if (!o.autoThreshold) o.threshold = static_cast<int>(IntegerValue(name, value, 1, 255, "1 to 255"));
     }},
    {Opt::kFormat, "", "--format", "F",
     "bmp|jpeg|png|pbm|tiff (default: OUT's extension, .bmp .jpg .jpeg .png .pbm\n"
     ".tif .tiff in any case; bmp for a name without one and for standard output)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.format = PictureFormatNamed(Lower(value));
       if (!o.format) throw UsageError(name + " must be " + kPictureFormats + ", not '" + value + "'");
     }},
    {Opt::kCluesFormat, "", "--format", "F",
     "clues: text (one line per row, \"--\", one per column), non, xml (webpbn),\n"
     "g (Olsak), sgt (a Pattern game ID) or pbm (the solution as plain PBM)",
     [](Options& o, const std::string& name, const std::string& value) {
       constexpr std::pair<const char*, CluesFormat> kFormats[] = {
           {"text", CluesFormat::kText}, {"non", CluesFormat::kNon}, {"xml", CluesFormat::kXml},
           {"g", CluesFormat::kG},       {"sgt", CluesFormat::kSgt}, {"pbm", CluesFormat::kPbm}};
       const std::string format = Lower(value);
       for (const auto& [text, kind] : kFormats) {
         if (format == text) {
           o.cluesFormat = kind;
           return;
         }
       }
       throw UsageError(name + " must be text, non, xml, g, sgt or pbm, not '" + value + "'");
     }},
    {Opt::kSheetFormat, "", "--format", "F", "sheet: pdf, svg or png (default: OUT's extension)",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::string format = Lower(value);
       if (format == "pdf")
         o.sheetFormat = SheetFileFormat::kPdf;
       else if (format == "svg")
         o.sheetFormat = SheetFileFormat::kSvg;
       else if (format == "png")
         o.sheetFormat = SheetFileFormat::kPng;
       else
         throw UsageError(name + " must be pdf, svg or png, not '" + value + "'");
     }},
    // Any whole number, as a size field takes it; the fields' ranges are applied later, as they do.
    {Opt::kWidth, "", "--width", "W", "new width, 1 to 16000; given alone, the height follows proportionally",
     [](Options& o, const std::string& name, const std::string& value) {
       o.width = WholeNumber(name, value);
     }},
    {Opt::kHeight, "", "--height", "H",
     "new height, 1 to 9000; given alone, the width follows proportionally",
     [](Options& o, const std::string& name, const std::string& value) {
       o.height = WholeNumber(name, value);
     }},
    {Opt::kBlur, "", "--blur", "N", "blur level when reducing, 2 to 4 (default 3)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.blur = static_cast<int>(IntegerValue(name, value, 2, 4, "2, 3 or 4"));
     }},
    {Opt::kTimeout, "", "--timeout", "S",
     "seconds for each verdict: of check, and of each threshold of suggest\n"
     "(default 10); finding the givens takes at most as long again. clues\n"
     "and sheet: for finding a solution that the file does not hold. fix: for\n"
     "the whole repair (default 60)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.timeout = SecondsValue(name, value);
       // Records that the user chose the time, even if it equals the default, because fix replaces
       // an untouched default with 60 seconds.
       o.timeoutGiven = true;
     }},
    {Opt::kGivens, "", "--givens", nullptr,
     "check: the cells to give away that make the puzzle unique and\n"
     "line-solvable, searched once the verdict is known; sheet: drawn on it",
     [](Options& o, const std::string&, const std::string&) { o.givens = true; }},
    {Opt::kFixes, "", "--fixes", nullptr,
     "check: the changes of one cell, else of two, that make the puzzle unique\n"
     "and line-solvable, best first, each proven by line solving",
     [](Options& o, const std::string&, const std::string&) { o.fixes = true; }},
    {Opt::kMax, "", "--max", "N", "check --fixes: how many fixes to list at most (default 10)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.fixesMax = static_cast<int>(IntegerValue(name, value, 1, 100000, "1 to 100000"));
       // Lets ParseCommand refuse --max without --fixes, even when the number given is the
       // default.
       o.fixesMaxGiven = true;
     }},
    {Opt::kFrom, "", "--from", "T1", "suggest: the first threshold (default 1)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.from = static_cast<int>(IntegerValue(name, value, 1, 255, "1 to 255"));
     }},
    {Opt::kTo, "", "--to", "T2", "suggest: the last threshold (default 255)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.to = static_cast<int>(IntegerValue(name, value, 1, 255, "1 to 255"));
     }},
    {Opt::kJobs, "-j", "--jobs", "N",
     "inputs converted at once, suggest's thresholds checked at once, or\n"
     "fix's candidate cells scored at once (default: all cores)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.jobs = static_cast<unsigned>(IntegerValue(name, value, 1, 4096, "1 to 4096"));
     }},
    {Opt::kMemory, "", "--memory", "MIB",
     "memory the inputs converted at once may take, in MiB (default: half of\n"
     "the available memory); an input waits until it fits beside the others",
     [](Options& o, const std::string& name, const std::string& value) {
       // The value is in MiB and is stored in bytes: 512 becomes 512 << 20 = 536870912. The upper
       // limit of 2^40 MiB makes at most 2^60 bytes, so the shift cannot overflow 64 bits.
       o.memoryBudget =
           static_cast<std::uint64_t>(IntegerValue(name, value, 1, std::int64_t{1} << 40, "1 or more")) << 20;
     }},
    {Opt::kQuiet, "-q", "--quiet", nullptr,
     "no progress bar (it shows only on a terminal, and not with TERM=dumb)",
     [](Options& o, const std::string&, const std::string&) { o.quiet = true; }},
    {Opt::kTitle, "", "--title", "T", "clues and sheet: the puzzle's title (replaces the file's)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.title = PrintableValue(name, value);
     }},
    {Opt::kAuthor, "", "--author", "A", "clues and sheet: its author",
     [](Options& o, const std::string& name, const std::string& value) {
       o.author = PrintableValue(name, value);
     }},
    {Opt::kCopyright, "", "--copyright", "C", "clues and sheet: its copyright line",
     [](Options& o, const std::string& name, const std::string& value) {
       o.copyright = PrintableValue(name, value);
     }},
    {Opt::kLicense, "", "--license", "L", "clues and sheet: its license (non and sheet only)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.license = PrintableValue(name, value);
     }},
    {Opt::kPage, "", "--page", "P", "sheet: a4 (default), letter, legal, tabloid, a3, a2, a1 or a0",
     [](Options& o, const std::string& name, const std::string& value) {
       // Stored in lower case.
       o.page = Lower(value);
       if (!sheet::FindPage(o.page))
         throw UsageError(name + " must be a4, letter, legal, tabloid, a3, a2, a1 or a0, not '" + value +
                          "'");
     }},
    {Opt::kLang, "", "--lang", "L", "sheet: the language of its captions and notices, en (default) or ru",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::string lang = Lower(value);
       if (lang != "en" && lang != "ru") throw UsageError(name + " must be en or ru, not '" + value + "'");
       o.russian = lang == "ru";
     }},
    {Opt::kCell, "", "--cell", "MM",
     "sheet: the cells' side, 1 to 50 mm (default 5); smaller when the puzzle does\n"
     "not fit the page, but never so small that clue digits are under 2 mm: a photo's\n"
     "50 x 50 puzzle fits A4 portrait, 80 x 60 A4 landscape or A3",
     [](Options& o, const std::string& name, const std::string& value) {
       o.cellMm = MillimetresValue(name, value);
     }},
    {Opt::kDpi, "", "--dpi", "N", "sheet: the PNG's resolution, 30 to 2400 (default 300)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.dpi = static_cast<int>(IntegerValue(name, value, sheet::kMinDpi, sheet::kMaxDpi, "30 to 2400"));
     }},
    {Opt::kJson, "", "--json", nullptr,
     "check and suggest: one JSON object per input on standard output, with the\n"
     "fields of the text",
     [](Options& o, const std::string&, const std::string&) { o.json = true; }},
    {Opt::kSolution, "", "--solution", nullptr,
     "sheet: the solution too, on a page of its own (PDF) or in OUT-solution.svg\n"
     "or OUT-solution.png",
     [](Options& o, const std::string&, const std::string&) { o.solution = true; }},
    {Opt::kPicture, "", "--picture", "PICTURE",
     "fix: the picture the matrix was made from at -t N, one pixel per cell:\n"
     "the cells whose grey lies nearest the threshold change first",
     [](Options& o, const std::string& name, const std::string& value) {
       if (value.empty()) throw UsageError(name + " needs a picture file");
       o.picture = value;
     }},
    {Opt::kMaxChanges, "", "--max-changes", "K",
     "fix and grid --repair: cells changed at most, 1 to 10000 (default 30)",
     [](Options& o, const std::string& name, const std::string& value) {
       o.maxChanges = static_cast<int>(IntegerValue(name, value, 1, 10000, "1 to 10000"));
     }},
    {Opt::kSize, "", "--size", "WxH", "grid: the grid's width and height, 1 to 1000 each (e.g. 30x30)",
     [](Options& o, const std::string& name, const std::string& value) {
       // Lowering the case lets "30X20" through as well. For "30x20" the x is at 2, leaving "30"
       // and "20". A second x stays in the height part, so "30x20x5" fails there, and without an x
       // the height has no value and the test below refuses it.
       const std::size_t x = Lower(value).find('x');
       const std::optional<std::int64_t> w = ParseInteger(value.substr(0, x));
       const std::optional<std::int64_t> h =
           x == std::string::npos ? std::nullopt : ParseInteger(value.substr(x + 1));
       if (!w || !h || *w < 1 || *h < 1 || *w > imaging::kMaxGridSide || *h > imaging::kMaxGridSide)
         throw UsageError(name + " must be WxH, each 1 to 1000, not '" + value + "'");
       // Both sides are written only after both have passed.
       o.grid.width = static_cast<int>(*w);
       o.grid.height = static_cast<int>(*h);
     }},
    {Opt::kFit, "", "--fit", "F",
     "grid: crop (default: fills the grid, centred, cutting the longer side),\n"
     "pad (the whole picture, white margins) or stretch",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::string fit = Lower(value);
       if (fit == "crop")
         o.grid.fit = imaging::Fit::kCrop;
       else if (fit == "pad")
         o.grid.fit = imaging::Fit::kPad;
       else if (fit == "stretch")
         o.grid.fit = imaging::Fit::kStretch;
       else
         throw UsageError(name + " must be crop, pad or stretch, not '" + value + "'");
     }},
    {Opt::kMode, "", "--mode", "M",
     "grid: grey (default: a cell is filled when its mean grey is at or below\n"
     "the threshold) or lines (when --share of its area is: for drawings)",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::string mode = Lower(value);
       if (mode == "grey" || mode == "gray")
         o.grid.mode = imaging::GridMode::kGrey;
       else if (mode == "lines")
         o.grid.mode = imaging::GridMode::kLines;
       else
         throw UsageError(name + " must be grey or lines, not '" + value + "'");
     }},
    {Opt::kShare, "", "--share", "P",
     "grid --mode lines: the share of a cell's area, above 0 and at most 1, that\n"
     "must be dark to fill it (default 0.15)",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::optional<double> share = PlainDecimal(value);
       // An overlong number arrives as infinity and fails the upper limit here.
       if (!share || *share <= 0 || *share > 1)
         throw UsageError(name + " must be above 0 and at most 1, not '" + value + "'");
       o.grid.share = *share;
     }},
    {Opt::kGridThreshold, "-t", "--threshold", "N",
     "grid: darkness threshold, 1 to 255 (default 127), or auto: the good\n"
     "puzzle nearest the grid at Otsu's threshold",
     [](Options& o, const std::string& name, const std::string& value) {
       // The grid has its own threshold row because auto means something else for it and is
       // accepted without a look at the subcommand.
       o.autoThreshold = Lower(value) == "auto";
       if (!o.autoThreshold)
         o.threshold = static_cast<int>(IntegerValue(name, value, 1, 255, "1 to 255 or auto"));
     }},
    {Opt::kLevels, "", "--levels", "L",
     "grid: auto stretches the contrast (the darkest and lightest 1 % to black\n"
     "and white); none (default) leaves it",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::string levels = Lower(value);
       if (levels != "auto" && levels != "none")
         throw UsageError(name + " must be auto or none, not '" + value + "'");
       o.grid.levels.autoContrast = levels == "auto";
     }},
    {Opt::kGamma, "", "--gamma", "G", "grid: gamma, 0.1 to 10 (default 1; above 1 lightens the middle greys)",
     [](Options& o, const std::string& name, const std::string& value) {
       const std::optional<double> gamma = PlainDecimal(value);
       if (!gamma || *gamma < imaging::kMinGamma || *gamma > imaging::kMaxGamma)
         throw UsageError(name + " must be 0.1 to 10, not '" + value + "'");
       o.grid.levels.gamma = *gamma;
     }},
    {Opt::kGridFormat, "", "--format", "F",
     "grid: matrix (default), a puzzle file (clues, non, xml, g, sgt, pbm) or a\n"
     "sheet (pdf, svg, png); default: OUT's extension (.txt, .clues, .non, .xml,\n"
     ".g, .sgt, .pbm, .pdf, .svg, .png)",
     [](Options& o, const std::string& name, const std::string& value) {
       // "txt" is accepted too, as another name for matrix, because the lookup is shared with file
       // extensions.
       o.gridOutput = GridOutputNamed(Lower(value));
       if (!o.gridOutput)
         throw UsageError(name + " must be matrix, clues, non, xml, g, sgt, pbm, pdf, svg or png, not '" +
                          value + "'");
     }},
    {Opt::kRepair, "", "--repair", nullptr,
     "grid: then change a few cells, as fix does, to make the puzzle unique and\n"
     "line-solvable; the cells whose grey lies nearest the threshold first",
     [](Options& o, const std::string&, const std::string&) { o.repair = true; }},
    {Opt::kHelp, "-h", "--help", nullptr, "this text", nullptr},
    {Opt::kVersion, "", "--version", nullptr, "the version", nullptr},
};

// The words an option's value may be, for the completion: `velmaro-cli --complete-values COMMAND OPTION`
// prints them (nothing for a number or a name).
constexpr std::pair<Opt, const char*> kChoices[] = {
    {Opt::kFormat, "bmp jpeg png pbm tiff"},
    {Opt::kCluesFormat, "text non xml g sgt pbm"},
    {Opt::kSheetFormat, "pdf svg png"},
    {Opt::kGridFormat, "matrix clues non xml g sgt pbm pdf svg png"},
    {Opt::kPage, "a4 letter legal tabloid a3 a2 a1 a0"},
    {Opt::kFit, "crop pad stretch"},
    {Opt::kMode, "grey lines"},
    {Opt::kLevels, "auto none"},
    {Opt::kGridThreshold, "auto"},
    {Opt::kThreshold, "auto"},
};

// Looks up by id because names repeat. A missing row is a mistake in the tables, not in the user's
// input, hence logic_error instead of UsageError.
const OptionEntry& EntryOf(Opt id) {
  for (const OptionEntry& entry : kOptions)
    if (entry.id == id) return entry;
  throw std::logic_error("option without a row");
}

// The subcommands. To add one: a Subcommand value, then a row here; its work goes where the others' does.
struct CommandSpec {
  Subcommand subcommand;
  const char* name;
  const char* operands;  // the usage line after the name
  const char* summary;
  const char* inputName;  // PICTURE or MATRIX
  // When true, ParseCommand refuses a second input.
  bool oneInput;
  // The order here is the order in the command's own help. Two rows with the same name must not
  // stand in one list: FindOption would see only the first, and CLI11 refuses to add a name twice.
  std::vector<Opt> options;  // -h and --version are every command's
};

// Built once at the first call and never changed, so pointers into it, such as the one in Located,
// stay valid for the rest of the run. The order is that of the usage and help texts.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {Subcommand::kMatrix,
       "matrix",
       "PICTURE... [-t N] [-o OUT]",
       "picture -> matrix text (\"1\" dark, \"0\" light, CR LF)",
       "PICTURE",
       false,
       {Opt::kOutput, Opt::kThreshold, Opt::kJobs, Opt::kMemory, Opt::kQuiet}},
      {Subcommand::kDecode,
       "decode",
       "MATRIX...  -o OUT [--format F]",
       "matrix text -> black-and-white picture",
       "MATRIX",
       false,
       {Opt::kOutput, Opt::kFormat, Opt::kJobs, Opt::kMemory, Opt::kQuiet}},
      {Subcommand::kBw,
       "bw",
       "PICTURE... -o OUT [-t N] [--format F]",
       "picture -> pure black and white",
       "PICTURE",
       false,
       {Opt::kOutput, Opt::kThreshold, Opt::kFormat, Opt::kJobs, Opt::kMemory, Opt::kQuiet}},
      {Subcommand::kResize,
       "resize",
       "PICTURE... -o OUT [--width W] [--height H] [--blur N] [--format F]",
       "new size: box blur when both sides shrink, else enlarged",
       "PICTURE",
       false,
       {Opt::kOutput, Opt::kWidth, Opt::kHeight, Opt::kBlur, Opt::kFormat, Opt::kJobs, Opt::kMemory,
        Opt::kQuiet}},
      {Subcommand::kConvert,
       "convert",
       "PICTURE... -o OUT [--format F]",
       "open and save",
       "PICTURE",
       false,
       {Opt::kOutput, Opt::kFormat, Opt::kJobs, Opt::kMemory, Opt::kQuiet}},
      {Subcommand::kClues,
       "clues",
       "MATRIX [--format text|non|xml|g|sgt|pbm] [-o FILE]",
       "the nonogram's row and column clues",
       "MATRIX",
       true,
       {Opt::kOutput, Opt::kCluesFormat, Opt::kTitle, Opt::kAuthor, Opt::kCopyright, Opt::kLicense,
        Opt::kTimeout}},
      {Subcommand::kCheck,
       "check",
       "MATRIX... [--timeout S] [--givens] [--fixes [--max N]] [--json]",
       "one solution? reachable by line logic alone?",
       "MATRIX",
       false,
       {Opt::kTimeout, Opt::kGivens, Opt::kFixes, Opt::kMax, Opt::kJson}},
      {Subcommand::kSuggest,
       "suggest",
       "PICTURE [--from T1] [--to T2] [--timeout S] [--json]",
       "the thresholds whose matrix makes a good puzzle",
       "PICTURE",
       true,
       {Opt::kFrom, Opt::kTo, Opt::kTimeout, Opt::kJobs, Opt::kJson}},
      {Subcommand::kSheet,
       "sheet",
       "MATRIX -o OUT.pdf|OUT.svg|OUT.png [--page P] [--cell MM] [--solution]",
       "a printable sheet: the empty grid with its clues",
       "MATRIX",
       true,
       {Opt::kOutput, Opt::kSheetFormat, Opt::kPage, Opt::kLang, Opt::kCell, Opt::kDpi, Opt::kGivens,
        Opt::kSolution, Opt::kTitle, Opt::kAuthor, Opt::kCopyright, Opt::kLicense, Opt::kTimeout}},
      {Subcommand::kFix,
       "fix",
       "MATRIX -o OUT [--picture PICTURE] [-t N] [--max-changes K] [--timeout S]",
       "change a few cells to make the puzzle unique and line-solvable",
       "MATRIX",
       true,
       {Opt::kOutput, Opt::kPicture, Opt::kThreshold, Opt::kMaxChanges, Opt::kTimeout, Opt::kJobs}},
      {Subcommand::kGrid,
       "grid",
       "PICTURE... --size WxH [--fit crop|pad|stretch] [--mode grey|lines] [--share P] [-t N|auto] [--levels "
       "auto] [--repair] [-o OUT] [--format matrix|clues|non|xml|g|sgt|pbm|pdf|svg|png]",
       "picture -> puzzle grid of any size: each cell the mean of its area",
       "PICTURE",
       false,
       {Opt::kOutput, Opt::kSize,   Opt::kFit,        Opt::kMode,      Opt::kShare,     Opt::kGridThreshold,
        Opt::kLevels, Opt::kGamma,  Opt::kGridFormat, Opt::kPage,      Opt::kLang,      Opt::kCell,
        Opt::kDpi,    Opt::kTitle,  Opt::kAuthor,     Opt::kCopyright, Opt::kLicense,   Opt::kTimeout,
        Opt::kJobs,   Opt::kMemory, Opt::kQuiet,      Opt::kRepair,    Opt::kMaxChanges}},
  };
  return commands;
}

const CommandSpec& Command(Subcommand subcommand) {
  for (const CommandSpec& command : Commands())
    if (command.subcommand == subcommand) return command;
  throw std::logic_error("subcommand without a row");
}

// Returns null for an unknown name, so that callers can choose between a suggestion and an empty
// answer; Command, by contrast, takes a value of the enum and treats a missing row as a
// programming error.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

// What -o writes, in each command's own help (the whole program's help gives the general rule).
const char* OutputHelp(Subcommand subcommand) {
  // Has no default branch, so a compiler that warns about unhandled enum values points here when a
  // subcommand is added. The two that break out take no -o.
  switch (subcommand) {
    case Subcommand::kMatrix:
      return "the matrix text file (\"-\", or no -o: standard output). Several inputs, or\n"
             "an existing folder: the folder (made when missing), each NAME.txt";
    case Subcommand::kDecode:
    case Subcommand::kBw:
    case Subcommand::kResize:
    case Subcommand::kConvert:
      return "the picture file, in the format of its extension (.bmp .jpg .jpeg .png .pbm\n"
             ".tif .tiff) or --format's (\"-\": standard output). Several inputs, or an\n"
             "existing folder: the folder (made when missing), each NAME with the\n"
             "format's extension";
    case Subcommand::kClues:
      return "the clues or puzzle file (\"-\", or no -o: standard output)";
    case Subcommand::kSheet:
      return "the sheet: OUT.pdf, OUT.svg or OUT.png (or --format's; \"-\": standard\n"
             "output); --solution adds OUT-solution.svg or OUT-solution.png";
    case Subcommand::kFix:
      return "the fixed matrix text file (\"-\": standard output)";
    case Subcommand::kGrid:
      return "the grid: a matrix text, a puzzle file or a sheet, by its extension or\n"
             "--format (\"-\", or no -o: standard output). Several inputs, or an existing\n"
             "folder: the folder (made when missing), each NAME with the kind's extension";
    case Subcommand::kCheck:
    case Subcommand::kSuggest:
      break;
  }
  return "";
}

// Adds help and version to the command's own list, which is why no row in Commands() names them.
// The pointers lead into kOptions and outlive the vector.
std::vector<const OptionEntry*> OptionsOf(const CommandSpec& command) {
  std::vector<const OptionEntry*> entries;
  for (Opt id : command.options) entries.push_back(&EntryOf(id));
  entries.push_back(&EntryOf(Opt::kHelp));
  entries.push_back(&EntryOf(Opt::kVersion));
  return entries;
}

// `name` is "-t" or "--threshold"; nullptr when `command` (or, without one, every command) has no such
// option.
const OptionEntry* FindOption(const CommandSpec* command, std::string_view name) {
  // Without a command the first match in any subcommand is returned. For --format that may be
  // another command's row, which is enough for the callers: they need to know that the name exists
  // and whether it takes a value, and rows that share a name agree on that.
  if (!command) {
    for (const CommandSpec& each : Commands())
      if (const OptionEntry* entry = FindOption(&each, name)) return entry;
    return nullptr;
  }
  for (const OptionEntry* entry : OptionsOf(*command))
    if (name == entry->longName || (*entry->shortName && name == entry->shortName)) return entry;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Suggestions for a mistyped word: the nearest candidate by edits, when it is near enough to be meant.

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Counts the insertions, deletions and replacements between the two words, keeping one row of
  // the usual table. After round i, row[j] is the distance from the first i characters of a to the
  // first j of b. "chek" to "check" gives 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, since the next column needs it as its
      // diagonal neighbour.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Returns the end of an error message, or an empty string when nothing is near. On equal distances
// the earlier candidate wins, so the order of the candidates matters.
std::string Suggestion(std::string_view typed, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
  for (const std::string& candidate : candidates) {
    const std::size_t distance = EditDistance(typed, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // A third of the word may be wrong, at most two letters: "chek", "--treshold", not "ab" for "bw".
  const std::size_t allowed = std::min<std::size_t>(2, std::max<std::size_t>(1, typed.size() / 3));
  // Leading dashes count towards the length: "--treshold" has 10 characters, a third is 3, capped
  // at 2, and it is 1 edit from "--threshold". "ab" may differ by 1 but is 2 edits from "bw". With
  // no candidates the distance stays at its maximum and no hint is given.
  return bestDistance <= allowed ? "; did you mean '" + best + "'?" : "";
}

std::vector<std::string> CommandNames() {
  // help has no row in Commands(), because Locate answers it itself, so it is added here for the
  // suggestions.
  std::vector<std::string> names{"help"};
  for (const CommandSpec& command : Commands()) names.emplace_back(command.name);
  return names;
}

[[noreturn]] void UnknownCommand(const std::string& name) {
  throw UsageError("unknown command '" + name + "'" + Suggestion(name, CommandNames()));
}

// A long option by its nearest name; a short one by the one long name that starts with its letter
// ("-V": "--version").
[[noreturn]] void UnknownOption(const std::string& name, const std::vector<std::string>& longNames) {
  std::string hint;
  if (name.rfind("--", 0) == 0) {
    hint = Suggestion(name, longNames);
  } else if (name.size() == 2) {
    const std::string start =
        std::string("--") + static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])));
    // Repeated names are dropped first: the full list holds --format four times, and without this
    // a name shared by several rows would look ambiguous. A hint is given only when exactly one
    // name is left.
    std::vector<std::string> starting;
    for (const std::string& candidate : longNames)
      if (candidate.rfind(start, 0) == 0 &&
          std::find(starting.begin(), starting.end(), candidate) == starting.end())
        starting.push_back(candidate);
    if (starting.size() == 1) hint = "; did you mean '" + starting.front() + "'?";
  }
  throw UsageError("unknown option '" + name + "'" + hint);
}

std::vector<std::string> AllLongNames() {
  std::vector<std::string> names;
  for (const OptionEntry& entry : kOptions) names.emplace_back(entry.longName);
  return names;
}

std::vector<std::string> LongNamesOf(const CommandSpec& command) {
  std::vector<std::string> names;
  for (const OptionEntry* entry : OptionsOf(command)) names.emplace_back(entry->longName);
  return names;
}

// Tells a real option of another subcommand from a misspelt one. "check --width 5" gets "check
// takes no --width option", while an unknown name gets a suggestion from this command's own
// options.
[[noreturn]] void NotAccepted(const CommandSpec& command, const std::string& name) {
  if (FindOption(nullptr, name))
    throw UsageError(std::string(command.name) + " takes no " + name + " option");
  UnknownOption(name, LongNamesOf(command));
}

// ---------------------------------------------------------------------------------------------------

struct Located {
  // Points into the table in Commands() and is not owned. It stays null until Locate has found the
  // name.
  const CommandSpec* command = nullptr;
  std::vector<std::string> args;  // the subcommand's name first, then its options and operands
};

// An unknown command or option gives an empty text instead of an error, so a shell's completion
// simply offers nothing. The words come on one line, separated by spaces.
std::string ChoicesText(const std::string& commandName, const std::string& option) {
  const CommandSpec* command = FindCommand(commandName);
  const OptionEntry* entry = command ? FindOption(command, option) : nullptr;
  if (!entry) return "";
  for (const auto& [id, words] : kChoices)
    if (id == entry->id) return std::string(words) + "\n";
  return "";
}

// Finds the subcommand, and moves the options written before it to its side, where the parser looks for
// them. Help and version asked for before it are answered at once.
std::optional<ParsedArguments> Locate(const std::vector<std::string>& args, Located& located) {
  // Comes first because --complete-values has no row in kOptions and the scan below would report
  // it as unknown. The answer travels as a help text, which needs no action of its own.
  if (args.size() == 3 && args[0] == "--complete-values")
    return ParsedArguments{Action::kHelp, {}, ChoicesText(args[1], args[2])};
  // Walks over the leading options and ends at the index of the subcommand's name.
  std::size_t at = 0;
  bool marked = false;  // "--" came first
  for (; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (arg == "--") {
      marked = true;
      ++at;
      break;
    }
    // A word without a dash, or a lone "-", ends the options and is taken as the subcommand's
    // name.
    if (arg.size() < 2 || arg[0] != '-') break;
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--help" || name == "-h") return ParsedArguments{Action::kHelp, {}, HelpText()};
    if (name == "--version") return ParsedArguments{Action::kVersion, {}, {}};
    if (arg[1] == '-') {
      const OptionEntry* entry = FindOption(nullptr, name);
      if (!entry) UnknownOption(name, AllLongNames());
      // In "--output out.txt matrix a.png" this steps over out.txt, which would otherwise be taken
      // for the subcommand. With "--output=out.txt" the name is shorter than the word and nothing
      // is skipped.
      if (entry->value && name.size() == arg.size()) ++at;  // its value follows
      continue;
    }
    // A cluster of short options: in "-qt100" q is a flag and t takes the rest, "100", as its
    // value. In "-qt 100" t is the last letter, so the next word is its value and is skipped.
    for (std::size_t c = 1; c < arg.size(); ++c) {
      if (arg[c] == 'h') return ParsedArguments{Action::kHelp, {}, HelpText()};
      const OptionEntry* entry = FindOption(nullptr, std::string("-") + arg[c]);
      if (!entry) UnknownOption(std::string("-") + arg[c], AllLongNames());
      if (entry->value) {
        if (c + 1 == arg.size()) ++at;
        break;
      }
    }
  }
  // The words ran out before a subcommand appeared, perhaps because an option's missing value
  // moved the index past the end.
  if (at >= args.size()) {
    // Options alone: say where they go.
    for (const std::string& arg : args)
      if (arg.size() > 1 && arg[0] == '-' && arg != "--")
        throw UsageError("no command given: " + arg.substr(0, arg.find('=')) +
                         " goes with one, as in 'velmaro-cli matrix PICTURE " + arg + "'");
    throw UsageError("no command given");
  }
  const std::string& name = args[at];
  // help is answered here and never reaches the parser. Only the word after it is read, and an
  // unknown one gets the same suggestion as a mistyped command.
  if (name == "help") {
    if (at + 1 >= args.size()) return ParsedArguments{Action::kHelp, {}, HelpText()};
    const CommandSpec* command = FindCommand(args[at + 1]);
    if (!command) UnknownCommand(args[at + 1]);
    return ParsedArguments{Action::kHelp, {}, HelpText(command->subcommand)};
  }
  located.command = FindCommand(name);
  if (!located.command) UnknownCommand(name);
  located.args.push_back(name);
  // "-t 100 matrix a.png" becomes "matrix -t 100 a.png". Earlier options go before the command's
  // own, so when one is repeated, the later one wins in the parser. A "--" stands just before the
  // name, and taking marked off the index leaves it out of this range.
  located.args.insert(located.args.end(), args.begin(),
                      args.begin() + static_cast<std::ptrdiff_t>(at - marked));
  // Put back after the moved options, or these would count as inputs: "-q -- matrix a.png" becomes
  // "matrix -q -- a.png".
  if (marked) located.args.emplace_back("--");
  located.args.insert(located.args.end(), args.begin() + static_cast<std::ptrdiff_t>(at + 1), args.end());
  return std::nullopt;
}

// Moves the caller's index onto the value, so that the loop does not examine it as an option even
// if it starts with a dash.
void TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
  if (++i >= args.size()) throw UsageError(name + " needs a value");
}

// Every word that looks like an option must be one of the command's, in our own words: the parser would
// take some of them ("-=1", "-5") as inputs.
void CheckOptionWords(const CommandSpec& command, const std::vector<std::string>& args) {
  // Starts at 1 because the first word is the subcommand's name. Inputs are passed over, and the
  // first bad word throws, so the errors follow the order of the line.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return;
    // A lone "-" is an input, the standard input, and not an option.
    if (arg.size() < 2 || arg[0] != '-') continue;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const OptionEntry* entry = FindOption(&command, name);
      if (!entry) NotAccepted(command, name);
      if (equals != std::string::npos && !entry->value) throw UsageError(name + " takes no value");
      // "--output=" would make the parser take the next word as the value.
      if (equals + 1 == arg.size() && entry->apply) {
        // Runs the row's own check on an empty value, so "--width=" reports "--width needs a whole
        // number, not ''". The Options is thrown away, because the real ones are filled after
        // parsing.
        Options scratch;
        entry->apply(scratch, entry->longName, "");
      }
      if (equals == std::string::npos && entry->value) TakeValue(args, i, name);
      continue;
    }
    // Reads a cluster as Locate does: flags one by one, up to the first letter that takes a value,
    // which claims the rest of the word or the next word.
    for (std::size_t c = 1; c < arg.size(); ++c) {
      const std::string name = std::string("-") + arg[c];
      const OptionEntry* entry = FindOption(&command, name);
      if (!entry) {
        // "-qx": the cluster names a flag and an unknown letter; "-=": no option at all.
        if (c > 1 || FindOption(nullptr, name) == nullptr) UnknownOption(name, LongNamesOf(command));
        // Reached only by a word's first letter when another subcommand has that option: "check
        // -q" gives "check takes no -q option".
        NotAccepted(command, name);
      }
      if (entry->value) {
        if (c + 1 == arg.size()) TakeValue(args, i, name);
        break;
      }
    }
  }
}

// Four spaces stand in for "-t, " where there is no short name, so the long names line up.
std::string OptionNames(const OptionEntry& entry) {
  std::string names = *entry.shortName ? std::string(entry.shortName) + ", " : std::string("    ");
  names += entry.longName;
  if (entry.value) names += std::string(" ") + entry.value;
  return names;
}

// Two columns; the second starts at `column` and its later lines are indented to it.
void AppendRow(std::string& out, const std::string& left, const std::string& right, std::size_t column) {
  // With column 22, "-o, --output OUT" has 16 characters and gets 22 - 2 - 16 = 4 spaces. "
  // --picture PICTURE" has 21, which no longer fits, so its text starts on the next line at the
  // same column.
  out += "  " + left;
  if (left.size() + 2 < column)
    out.append(column - 2 - left.size(), ' ');
  else
    out += "\n" + std::string(column, ' ');
  for (const char c : right) {
    out += c;
    if (c == '\n') out.append(column, ' ');
  }
  out += '\n';
}

// `command`: one command's help, which describes its own outputs.
void AppendOptions(std::string& out, const std::vector<const OptionEntry*>& entries,
                   const CommandSpec* command = nullptr) {
  // Without a command -o keeps its general help from the table; with one, OutputHelp describes
  // what that command writes.
  out += "Options:\n";
  for (const OptionEntry* entry : entries)
    AppendRow(out, OptionNames(*entry),
              command && entry->id == Opt::kOutput ? OutputHelp(command->subcommand) : entry->help, 22);
}

const char* kInputsText =
    "Pictures are Windows bitmaps, JPEG, PNG, GIF, WebP or TIFF files, recognised by their content\n"
    "(transparent pixels count as white; a GIF's first frame, a TIFF's first page). A MATRIX is a\n"
    "matrix text file, read as the window opens it (any digit but \"0\" is a filled cell), or a\n"
    "puzzle file (.non, webpbn XML, Olsak's .g, a Pattern game ID, plain PBM), recognised by its\n"
    "content.\n";

const char* kExitText =
    "Each failing input prints one line \"velmaro-cli: NAME: TEXT\" to standard error; the others\n"
    "go on.\n"
    "\n"
    "Exit status:\n"
    "  0    all inputs converted; check: unique and line-solvable; fix: repaired\n"
    "  1    an input failed\n"
    "  2    usage error\n"
    "  3    check: unique, but needs search (fix: the best grid reached, as for\n"
    "       4 and 5)\n"
    "  4    check: several solutions\n"
    "  5    check: undecided within the timeout\n"
    "  6    check: no solution (clues of a .non file)\n"
    "  130  interrupted (Ctrl-C); only complete files are left\n";

const char* kReportText = "Report a problem at https://github.com/velmaro/velmaro/issues\n";

// A sheet is a file; its kind comes from --format, else from the name.
void TakeSheetFormat(Options& o) {
  // Runs after the options are applied, so an explicit --format is already stored and takes
  // precedence over the name's extension. When it returns, sheetFormat is set.
  if (!o.output) throw UsageError("sheet needs -o OUT.pdf, OUT.svg or OUT.png");
  if (*o.output == "-") {
    // Standard output has no name to tell the kind, and holds one file.
    if (!o.sheetFormat) throw UsageError("sheet -o - needs --format pdf, svg or png");
    // In the other formats the solution goes into a second file named after OUT, and standard
    // output has no name to derive it from.
    if (o.solution && *o.sheetFormat != SheetFileFormat::kPdf)
      throw UsageError("sheet -o - holds one file: --solution goes there only in a PDF");
    return;
  }
  if (o.sheetFormat) return;
  const std::string name = Lower(*o.output);
  auto endsWith = [&](std::string_view ext) {
    // The name must be longer than the extension, so a bare ".pdf" does not count. The length test
    // also keeps the subtraction from wrapping below zero.
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  if (endsWith(".pdf"))
    o.sheetFormat = SheetFileFormat::kPdf;
  else if (endsWith(".svg"))
    o.sheetFormat = SheetFileFormat::kSvg;
  else if (endsWith(".png"))
    o.sheetFormat = SheetFileFormat::kPng;
  else
    throw UsageError("sheet: '" + *o.output + "' ends in none of .pdf, .svg and .png; --format says which");
}

}  // namespace

namespace {

// Runs in fixed stages: help, the words' spelling, CLI11's splitting, the rows' apply functions,
// then the rules that span several options. Each stage relies on the one before it.
ParsedArguments ParseCommand(const Located& located, unsigned defaultJobs) {
  const CommandSpec& command = *located.command;
  // Asking for help is answered even when the rest of the line is wrong.
  for (const std::string& arg : located.args) {
    // What follows "--" is an input, even if it is spelled "-h".
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help")
      return ParsedArguments{Action::kHelp, {}, HelpText(command.subcommand)};
  }
  CheckOptionWords(command, located.args);

  CLI::App app(kProgram);
  // Takes away CLI11's built-in help flag here and on the subcommand below, since -h and --help
  // come from the tables like the other options and would collide with it.
  app.set_help_flag();
  app.require_subcommand(1);
  CLI::App* sub = app.add_subcommand(command.name, command.summary);
  sub->set_help_flag();
  // Must come before the options are added, as CLI11 copies these defaults into each new option. A
  // repeated option then counts with its last value instead of being an error.
  sub->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  std::vector<std::string> inputs;
  // Overrides the default just set, which would keep only the last input.
  sub->add_option("inputs", inputs)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Values are checked once parsing is done, in the order of the rows, so errors come in our words.
  std::vector<std::pair<const OptionEntry*, std::string>> given;
  bool help = false, version = false;
  for (const OptionEntry* entry : OptionsOf(command)) {
    const std::string names = *entry->shortName ? std::string(entry->shortName) + "," + entry->longName
                                                : std::string(entry->longName);
    if (entry->value) {
      // Only collects the text and reports success, so CLI11 never words an error about a value.
      // entry is captured by value because the loop variable is gone by the time the parser calls
      // back; given outlives the parsing.
      sub->add_option(names,
                      [&given, entry](const CLI::results_t& values) {
                        given.emplace_back(entry, values.empty() ? std::string() : values.back());
                        return true;
                      })
          ->expected(1);
    } else {
      // Refusing an override means that a flag cannot be written with a value, as in
      // "--quiet=false".
      sub->add_flag_function(names,
                             [&, entry](std::int64_t) {
                               if (entry->id == Opt::kHelp)
                                 help = true;
                               else if (entry->id == Opt::kVersion)
                                 version = true;
                               else
                                 given.emplace_back(entry, std::string());
                             })
          ->disable_flag_override();
    }
  }

  // CLI11 takes its words from the back of the vector, so they must be handed over in reverse
  // order.
  std::vector<std::string> reversed(located.args.rbegin(), located.args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Rethrown as UsageError so that ParseArguments can attach the subcommand, as it does for our
    // own errors.
    throw UsageError(e.what());
  }

  ParsedArguments result;
  // Catches help inside a cluster, such as "-qh", which the scan for whole words at the top does
  // not see. It stands before the values are checked, so a wrong value does not hide the help.
  if (help) return ParsedArguments{Action::kHelp, {}, HelpText(command.subcommand)};
  if (version) return ParsedArguments{Action::kVersion, {}, {}};
  Options& o = result.options;
  // Must be set before the apply functions run: the threshold row decides by the subcommand
  // whether auto is accepted.
  o.subcommand = command.subcommand;
  // A default of 0 becomes one job; --jobs, applied below, replaces either.
  o.jobs = defaultJobs == 0 ? 1 : defaultJobs;
  o.inputs = std::move(inputs);
  for (const auto& [entry, value] : given) entry->apply(o, entry->longName, value);

  const std::string name = command.name;
  if (o.inputs.empty()) throw UsageError(name + ": no input given");
  // The first reader would use up standard input, leaving nothing for a second one.
  if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 1)
    throw UsageError("- (standard input) can be read only once");
  if (o.autoThreshold && o.subcommand != Subcommand::kGrid &&
      std::count(o.inputs.begin(), o.inputs.end(), "-") > 0)
    throw UsageError("-t auto reads its picture twice, which standard input cannot give: name a file");
  if (command.oneInput && o.inputs.size() > 1) throw UsageError(name + " takes one " + command.inputName);
  // A single matrix may have both options; with several matrices the message names --givens when
  // both were given.
  if (o.subcommand == Subcommand::kCheck && o.inputs.size() > 1 && (o.givens || o.fixes))
    throw UsageError(std::string(o.givens ? "--givens" : "--fixes") + " takes one MATRIX");
  if (o.subcommand == Subcommand::kResize && !o.width && !o.height)
    throw UsageError("resize needs --width or --height");
  if (o.fixesMaxGiven && !o.fixes) throw UsageError("--max goes with --fixes");
  // Each value was checked against 1 to 255 on its own, but only here are both known, whichever
  // was typed first.
  if (o.from > o.to)
    throw UsageError("--from " + std::to_string(o.from) + " is above --to " + std::to_string(o.to));
  if (o.subcommand == Subcommand::kSheet) TakeSheetFormat(o);
  if (o.subcommand == Subcommand::kFix) {
    if (!o.output) throw UsageError("fix needs -o OUT");
    if (*o.output == "-") throw UsageError("fix -o - : standard output holds the report; -o names a file");
    // Replaces the default only; a time given by the user stands, even a shorter one.
    if (!o.timeoutGiven) o.timeout = std::chrono::seconds(60);
  }
  if (o.subcommand == Subcommand::kGrid) {
    // Looks for the option itself and not for a value in o.grid, so the test does not depend on
    // the sizes the grid starts with.
    const bool sized =
        std::any_of(given.begin(), given.end(), [](const auto& g) { return g.first->id == Opt::kSize; });
    if (!sized) throw UsageError("grid needs --size WxH");
    TakeGridOutput(o);
  }
  return result;
}

}  // namespace

// Expects lower case. It accepts both spellings of the JPEG and TIFF names, since it has to serve
// file extensions as well as --format.
std::optional<OutputFormat> PictureFormatNamed(std::string_view name) {
  if (name == "bmp") return OutputFormat::Bmp;
  if (name == "jpeg" || name == "jpg") return OutputFormat::Jpeg;
  if (name == "png") return OutputFormat::Png;
  if (name == "pbm") return OutputFormat::Pbm;
  if (name == "tiff" || name == "tif") return OutputFormat::Tiff;
  return std::nullopt;
}

// The entry point. An answer from Locate, such as help or version, is returned at once; otherwise
// located holds a valid command for ParseCommand.
ParsedArguments ParseArguments(const std::vector<std::string>& args, unsigned defaultJobs) {
  Located located;
  if (std::optional<ParsedArguments> answered = Locate(args, located)) return *answered;
  try {
    return ParseCommand(located, defaultJobs);
  } catch (UsageError& error) {
    // Tells the caller which command's usage fits the mistake. Errors from Locate do not get this,
    // as no command was known then. The bare throw passes on this same object with the field
    // filled in.
    error.subcommand = located.command->subcommand;
    throw;
  }
}

// grid is not among these, although it can write puzzle files and sheets.
bool IsPuzzleCommand(Subcommand subcommand) {
  return subcommand == Subcommand::kClues || subcommand == Subcommand::kCheck ||
         subcommand == Subcommand::kSuggest || subcommand == Subcommand::kSheet ||
         subcommand == Subcommand::kFix;
}

const char* SubcommandName(Subcommand subcommand) { return Command(subcommand).name; }

std::string UsageText(std::optional<Subcommand> subcommand) {
  // With a subcommand only its own line is shown; without one there is a line for each.
  if (subcommand) {
    const CommandSpec& command = Command(*subcommand);
    return std::string("Usage: ") + kProgram + " " + command.name + " " + command.operands + "\nTry '" +
           kProgram + " help " + command.name + "' for more.\n";
  }
  std::string out;
  const char* lead = "Usage: ";
  for (const CommandSpec& command : Commands()) {
    std::string name = command.name;
    // Pads to 7 characters, the length of "convert" and "suggest", so the operands line up. A
    // longer name would be kept whole, as the size never goes below its own.
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');
    out += std::string(lead) + kProgram + " " + name + " " + command.operands + "\n";
    // Seven spaces, as wide as "Usage: ", so later lines start under the first.
    lead = "       ";
  }
  out += std::string("Try '") + kProgram + " --help' or '" + kProgram + " help COMMAND' for more.\n";
  return out;
}

std::string HelpText() {
  std::string out =
      std::string(
          "Examples:\n"
          "  velmaro-cli matrix photo.jpg -o photo.txt   the matrix of a picture\n"
          "  velmaro-cli suggest photo.jpg               the thresholds that make a good puzzle\n"
          "  velmaro-cli check photo.txt --givens        one solution? the cells to give away\n"
          "\n") +
      kProgram + ": the conversions of Velmaro from the command line, and the puzzle check.\n" +
      "\nCommands:\n";
  for (const CommandSpec& command : Commands()) {
    std::string name = command.name;
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');
    // Operands that reach column 45 push the summary to a line of its own, as AppendRow does for
    // options.
    AppendRow(out, name + " " + command.operands, command.summary, 45);
  }
  AppendRow(out, "help    [COMMAND]", "a command's options", 45);
  out += "\n";
  out += kInputsText;
  out += "\n";
  // Every option once, in the order of the rows.
  std::vector<const OptionEntry*> entries;
  // Goes through the rows and not through the commands, so --format appears once for each of its
  // kinds, with that kind's help.
  for (const OptionEntry& entry : kOptions) entries.push_back(&entry);
  AppendOptions(out, entries);
  out += "\n";
  out += kExitText;
  out += "\n";
  out += kReportText;
  return out;
}

std::string HelpText(Subcommand subcommand) {
  const CommandSpec& command = Command(subcommand);
  std::string out = std::string("Usage: ") + kProgram + " " + command.name + " " + command.operands + "\n" +
                    command.summary + "\n\n";
  // Passing the command makes the -o row describe what this command writes; the list ends with
  // help and version.
  AppendOptions(out, OptionsOf(command), &command);
  out += "\n";
  out += kInputsText;
  out += "\n";
  out += kExitText;
  return out;
}

}  // namespace velmaro::cli
