#include "cli/Arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "sheet/Sheet.h"

namespace velmaro::cli {

namespace {

struct SubcommandEntry {
  const char* name;
  Subcommand subcommand;
};
constexpr SubcommandEntry kSubcommands[] = {
    {"matrix", Subcommand::kMatrix}, {"decode", Subcommand::kDecode},   {"bw", Subcommand::kBw},
    {"resize", Subcommand::kResize}, {"convert", Subcommand::kConvert}, {"clues", Subcommand::kClues},
    {"check", Subcommand::kCheck},   {"suggest", Subcommand::kSuggest}, {"sheet", Subcommand::kSheet}};

enum class Key {
  kOutput,
  kThreshold,
  kFormat,
  kWidth,
  kHeight,
  kBlur,
  kJobs,
  kQuiet,
  kFrom,
  kTo,
  kTimeout,
  kGivens,
  kTitle,
  kAuthor,
  kCopyright,
  kLicense,
  kPage,
  kCell,
  kDpi,
  kSolution,
  kHelp,
  kVersion
};

struct OptionEntry {
  Key key;
  char shortName;  // 0: none
  const char* longName;
  bool takesValue;
};
constexpr OptionEntry kOptions[] = {
    {Key::kOutput, 'o', "output", true},
    {Key::kThreshold, 't', "threshold", true},
    {Key::kFormat, 0, "format", true},
    {Key::kWidth, 0, "width", true},
    {Key::kHeight, 0, "height", true},
    {Key::kBlur, 0, "blur", true},
    {Key::kJobs, 'j', "jobs", true},
    {Key::kQuiet, 'q', "quiet", false},
    {Key::kFrom, 0, "from", true},
    {Key::kTo, 0, "to", true},
    {Key::kTimeout, 0, "timeout", true},
    {Key::kGivens, 0, "givens", false},
    {Key::kTitle, 0, "title", true},
    {Key::kAuthor, 0, "author", true},
    {Key::kCopyright, 0, "copyright", true},
    {Key::kLicense, 0, "license", true},
    {Key::kPage, 0, "page", true},
    {Key::kCell, 0, "cell", true},
    {Key::kDpi, 0, "dpi", true},
    {Key::kSolution, 0, "solution", false},
    {Key::kHelp, 'h', "help", false},
    {Key::kVersion, 0, "version", false},
};

// Past this a timeout is no bound at all; it also keeps the clock's arithmetic far from overflow.
constexpr double kMaxTimeoutSeconds = 1e6;

bool Accepts(Subcommand subcommand, Key key) {
  const bool puzzle = IsPuzzleCommand(subcommand);
  switch (key) {
    case Key::kThreshold:
      return subcommand == Subcommand::kMatrix || subcommand == Subcommand::kBw;
    case Key::kFormat:
      return subcommand != Subcommand::kMatrix && subcommand != Subcommand::kCheck &&
             subcommand != Subcommand::kSuggest;
    case Key::kWidth:
    case Key::kHeight:
    case Key::kBlur:
      return subcommand == Subcommand::kResize;
    case Key::kTitle:
    case Key::kAuthor:
    case Key::kCopyright:
    case Key::kLicense:
      return subcommand == Subcommand::kClues || subcommand == Subcommand::kSheet;
    case Key::kPage:
    case Key::kCell:
    case Key::kDpi:
    case Key::kSolution:
      return subcommand == Subcommand::kSheet;
    case Key::kOutput:
      // check and suggest print a report and exit with its status; only the clues are a file.
      return subcommand != Subcommand::kCheck && subcommand != Subcommand::kSuggest;
    case Key::kJobs:
      return !puzzle || subcommand == Subcommand::kSuggest;
    case Key::kQuiet:
      return !puzzle;  // no progress bar there
    case Key::kFrom:
    case Key::kTo:
      return subcommand == Subcommand::kSuggest;
    case Key::kTimeout:
      return subcommand == Subcommand::kCheck || subcommand == Subcommand::kSuggest ||
             subcommand == Subcommand::kSheet;
    case Key::kGivens:
      return subcommand == Subcommand::kCheck || subcommand == Subcommand::kSheet;
    case Key::kHelp:
    case Key::kVersion:
      return true;
  }
  return true;
}

// A whole decimal integer with an optional sign, nothing around it.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative)
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::int64_t IntegerValue(const std::string& option, const std::string& value, std::int64_t min,
                          std::int64_t max, const char* range) {
  const std::optional<std::int64_t> number = ParseInteger(value);
  if (!number) throw UsageError(option + " needs a whole number, not '" + value + "'");
  if (*number < min || *number > max) throw UsageError(option + " must be " + range + ", not " + value);
  return *number;
}

// A plain decimal ("10", "0.5", "2."): no sign, exponent or words such as "inf".
std::optional<double> PlainDecimal(const std::string& value) {
  const auto digitOrPoint = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  const bool plain = std::all_of(value.begin(), value.end(), digitOrPoint) &&
                     std::count(value.begin(), value.end(), '.') <= 1 && value != "." && !value.empty();
  if (!plain) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::chrono::steady_clock::duration SecondsValue(const std::string& option, const std::string& value) {
  const std::optional<double> seconds = PlainDecimal(value);
  if (!seconds) throw UsageError(option + " needs a number of seconds, not '" + value + "'");
  if (*seconds > kMaxTimeoutSeconds) throw UsageError(option + " must be 0 to 1000000 seconds, not " + value);
  using Duration = std::chrono::steady_clock::duration;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds));
}

double MillimetresValue(const std::string& option, const std::string& value) {
  const std::optional<double> mm = PlainDecimal(value);
  if (!mm || *mm < sheet::kMinCellMm || *mm > sheet::kMaxCellMm)
    throw UsageError(option + " must be 1 to 50 millimetres, not '" + value + "'");
  return *mm;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, unsigned defaultJobs) : args_(args) {
    result_.options.jobs = defaultJobs == 0 ? 1 : defaultJobs;
  }

  ParsedArguments Parse() {
    bool optionsEnded = false;
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string& arg = args_[index_];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        TakeOption(arg);
        if (result_.action != Action::kRun) return result_;
      } else if (!subcommand_) {
        TakeSubcommand(arg);
      } else {
        result_.options.inputs.push_back(arg);
      }
    }
    if (!subcommand_) throw UsageError("no command given");
    const std::string command = SubcommandName(*subcommand_);
    const Options& o = result_.options;
    if (o.inputs.empty()) throw UsageError(command + ": no input given");
    if (IsPuzzleCommand(*subcommand_) && o.inputs.size() > 1)
      throw UsageError(command + " takes one " +
                       (*subcommand_ == Subcommand::kSuggest ? "PICTURE" : "MATRIX"));
    if (*subcommand_ == Subcommand::kResize && !o.width && !o.height)
      throw UsageError("resize needs --width or --height");
    if (o.from > o.to)
      throw UsageError("--from " + std::to_string(o.from) + " is above --to " + std::to_string(o.to));
    if (format_) ApplyFormat(format_->first, format_->second);
    if (*subcommand_ == Subcommand::kSheet) TakeSheetFormat();
    return result_;
  }

 private:
  void TakeSubcommand(const std::string& name) {
    for (const SubcommandEntry& entry : kSubcommands) {
      if (name == entry.name) {
        subcommand_ = entry.subcommand;
        result_.options.subcommand = entry.subcommand;
        // Options seen before the subcommand are checked against it now.
        for (const auto& [key, spelling] : early_) CheckAccepted(key, spelling);
        return;
      }
    }
    throw UsageError("unknown command '" + name + "'");
  }

  void TakeOption(const std::string& arg) {
    const OptionEntry* entry = nullptr;
    std::string spelling;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      for (const OptionEntry& e : kOptions)
        if (name == e.longName) entry = &e;
      spelling = "--" + name;
      if (!entry) throw UsageError("unknown option '" + spelling + "'");
      if (equals != std::string::npos) {
        if (!entry->takesValue) throw UsageError(spelling + " takes no value");
        value = arg.substr(equals + 1);
      }
    } else {
      for (const OptionEntry& e : kOptions)
        if (e.shortName != 0 && arg[1] == e.shortName) entry = &e;
      spelling = arg.substr(0, 2);
      if (!entry) throw UsageError("unknown option '" + spelling + "'");
      if (arg.size() > 2) {
        if (!entry->takesValue) throw UsageError("unknown option '" + arg + "'");
        value = arg.substr(2);  // -t100, -j4
      }
    }
    if (entry->takesValue && !value) {
      if (index_ + 1 >= args_.size()) throw UsageError(spelling + " needs a value");
      value = args_[++index_];
    }
    if (subcommand_)
      CheckAccepted(entry->key, spelling);
    else
      early_.emplace_back(entry->key, spelling);
    Apply(entry->key, spelling, value.value_or(""));
  }

  // Read once the subcommand is known, since the clues' formats are not the pictures'.
  void ApplyFormat(const std::string& spelling, const std::string& value) {
    Options& o = result_.options;
    const std::string format = Lower(value);
    if (*subcommand_ == Subcommand::kClues) {
      constexpr std::pair<const char*, CluesFormat> kFormats[] = {
          {"text", CluesFormat::kText}, {"non", CluesFormat::kNon}, {"xml", CluesFormat::kXml},
          {"g", CluesFormat::kG},       {"sgt", CluesFormat::kSgt}, {"pbm", CluesFormat::kPbm}};
      for (const auto& [name, value] : kFormats) {
        if (format == name) {
          o.cluesFormat = value;
          return;
        }
      }
      throw UsageError(spelling + " must be text, non, xml, g, sgt or pbm, not '" + value + "'");
    }
    if (*subcommand_ == Subcommand::kSheet) {
      if (format == "pdf")
        o.sheetFormat = SheetFileFormat::kPdf;
      else if (format == "svg")
        o.sheetFormat = SheetFileFormat::kSvg;
      else if (format == "png")
        o.sheetFormat = SheetFileFormat::kPng;
      else
        throw UsageError(spelling + " must be pdf, svg or png, not '" + value + "'");
      return;
    }
    if (format == "bmp")
      o.format = PictureFileFormat::Bmp;
    else if (format == "jpeg" || format == "jpg")
      o.format = PictureFileFormat::Jpeg;
    else
      throw UsageError(spelling + " must be bmp or jpeg, not '" + value + "'");
  }

  // A sheet is a file; its kind comes from --format, else from the name.
  void TakeSheetFormat() {
    Options& o = result_.options;
    if (!o.output || *o.output == "-") throw UsageError("sheet needs -o OUT.pdf, OUT.svg or OUT.png");
    if (o.sheetFormat) return;
    const std::string name = Lower(*o.output);
    auto endsWith = [&](const char* ext) {
      const std::size_t n = std::char_traits<char>::length(ext);
      return name.size() > n && name.compare(name.size() - n, n, ext) == 0;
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

  void CheckAccepted(Key key, const std::string& spelling) const {
    if (!Accepts(*subcommand_, key))
      throw UsageError(std::string(SubcommandName(*subcommand_)) + " takes no " + spelling + " option");
  }

  void Apply(Key key, const std::string& spelling, const std::string& value) {
    Options& o = result_.options;
    switch (key) {
      case Key::kOutput:
        if (value.empty()) throw UsageError(spelling + " needs a file or folder name");
        o.output = value;
        break;
      case Key::kThreshold:
        o.threshold = static_cast<int>(IntegerValue(spelling, value, 1, 255, "1 to 255"));
        break;
      case Key::kBlur:
        o.blur = static_cast<int>(IntegerValue(spelling, value, 2, 4, "2, 3 or 4"));
        break;
      case Key::kWidth:
      case Key::kHeight: {
        // Any whole number, as a size field takes it; the range is applied like the field does.
        const std::optional<std::int64_t> number = ParseInteger(value);
        if (!number) throw UsageError(spelling + " needs a whole number, not '" + value + "'");
        (key == Key::kWidth ? o.width : o.height) = *number;
        break;
      }
      case Key::kJobs:
        o.jobs = static_cast<unsigned>(IntegerValue(spelling, value, 1, 4096, "1 to 4096"));
        break;
      case Key::kFormat:
        format_.emplace(spelling, value);
        break;
      case Key::kFrom:
      case Key::kTo:
        (key == Key::kFrom ? o.from : o.to) =
            static_cast<int>(IntegerValue(spelling, value, 1, 255, "1 to 255"));
        break;
      case Key::kTimeout:
        o.timeout = SecondsValue(spelling, value);
        break;
      case Key::kGivens:
        o.givens = true;
        break;
      case Key::kQuiet:
        o.quiet = true;
        break;
      case Key::kTitle:
        o.title = value;
        break;
      case Key::kAuthor:
        o.author = value;
        break;
      case Key::kCopyright:
        o.copyright = value;
        break;
      case Key::kLicense:
        o.license = value;
        break;
      case Key::kPage:
        o.page = Lower(value);
        if (!sheet::FindPage(o.page))
          throw UsageError(spelling + " must be a4, letter, legal, tabloid, a3, a2, a1 or a0, not '" + value +
                           "'");
        break;
      case Key::kCell:
        o.cellMm = MillimetresValue(spelling, value);
        break;
      case Key::kDpi:
        o.dpi = static_cast<int>(IntegerValue(spelling, value, sheet::kMinDpi, sheet::kMaxDpi, "30 to 2400"));
        break;
      case Key::kSolution:
        o.solution = true;
        break;
      case Key::kHelp:
        result_.action = Action::kHelp;
        break;
      case Key::kVersion:
        result_.action = Action::kVersion;
        break;
    }
  }

  const std::vector<std::string>& args_;
  std::size_t index_ = 0;
  std::optional<Subcommand> subcommand_;
  std::vector<std::pair<Key, std::string>> early_;
  std::optional<std::pair<std::string, std::string>> format_;  // spelling, value
  ParsedArguments result_;
};

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args, unsigned defaultJobs) {
  return Parser(args, defaultJobs).Parse();
}

bool IsPuzzleCommand(Subcommand subcommand) {
  return subcommand == Subcommand::kClues || subcommand == Subcommand::kCheck ||
         subcommand == Subcommand::kSuggest || subcommand == Subcommand::kSheet;
}

const char* SubcommandName(Subcommand subcommand) {
  for (const SubcommandEntry& entry : kSubcommands)
    if (entry.subcommand == subcommand) return entry.name;
  return "";
}

const char* UsageText() {
  return "Usage: velmaro-cli matrix  PICTURE... [-t N] [-o OUT]\n"
         "       velmaro-cli decode  MATRIX...  -o OUT [--format bmp|jpeg]\n"
         "       velmaro-cli bw      PICTURE... -o OUT [-t N] [--format bmp|jpeg]\n"
         "       velmaro-cli resize  PICTURE... -o OUT [--width W] [--height H] [--blur 2|3|4] [--format "
         "bmp|jpeg]\n"
         "       velmaro-cli convert PICTURE... -o OUT [--format bmp|jpeg]\n"
         "       velmaro-cli clues   MATRIX [--format text|non|xml|g|sgt|pbm] [-o FILE]\n"
         "       velmaro-cli check   MATRIX [--timeout S] [--givens]\n"
         "       velmaro-cli suggest PICTURE [--from T1] [--to T2] [--timeout S]\n"
         "       velmaro-cli sheet   MATRIX -o OUT.pdf|OUT.svg|OUT.png [--page P] [--cell MM] [--dpi N]\n"
         "                           [--givens] [--solution] [--title T] [--author A] [--copyright C]\n"
         "Try 'velmaro-cli --help' for more.\n";
}

const char* HelpText() {
  return "velmaro-cli: the conversions of Velmaro from the command line, and the puzzle check.\n"
         "\n"
         "Commands:\n"
         "  matrix  PICTURE... [-t N] [-o OUT]       picture -> matrix text (\"1\" dark, \"0\" light, CR "
         "LF)\n"
         "  decode  MATRIX...  -o OUT [--format F]   matrix text -> black-and-white picture\n"
         "  bw      PICTURE... -o OUT [-t N] [--format F]\n"
         "                                           picture -> pure black and white\n"
         "  resize  PICTURE... -o OUT [--width W] [--height H] [--blur N] [--format F]\n"
         "                                           new size: box blur when both sides shrink, else "
         "enlarged\n"
         "  convert PICTURE... -o OUT [--format F]   open and save\n"
         "  clues   MATRIX [--format text|non|xml|g|sgt|pbm] [-o FILE]\n"
         "                                           the nonogram's row and column clues\n"
         "  check   MATRIX [--timeout S] [--givens]  one solution? reachable by line logic alone?\n"
         "  suggest PICTURE [--from T1] [--to T2] [--timeout S]\n"
         "                                           the thresholds whose matrix makes a good puzzle\n"
         "  sheet   MATRIX -o OUT.pdf|OUT.svg|OUT.png [--page P] [--cell MM] [--dpi N] [--givens]\n"
         "          [--solution] [--title T] [--author A] [--copyright C] [--license L]\n"
         "                                           a printable sheet: the empty grid and its clues\n"
         "\n"
         "Pictures are Windows bitmaps or JPEG files, recognised by their content. A MATRIX is a matrix\n"
         "text file, read as the window opens it (any digit but \"0\" is a filled cell), or a puzzle in\n"
         "a puzzle file (.non, webpbn XML, Olsak's .g, a Pattern game ID, plain PBM), recognised by\n"
         "its content.\n"
         "\n"
         "Options:\n"
         "  -o, --output OUT    one input: the output file (\"-\" is standard output, matrix and clues\n"
         "                      only; without -o they go to standard output). Several inputs, or an\n"
         "                      existing folder: the folder (made when missing), each result named\n"
         "                      after its input with .txt, .bmp or .jpg\n"
         "  -t, --threshold N   darkness threshold, 1 to 255 (default 127)\n"
         "      --format F      bmp or jpeg (default: .jpg or .jpeg in OUT's name give jpeg, else bmp);\n"
         "                      for clues: text (one line per row, \"--\", one per column), non,\n"
         "                      xml (webpbn), g (Olsak), sgt (a Pattern game ID) or pbm (plain PBM);\n"
         "                      for sheet: pdf, svg or png (default: OUT's extension)\n"
         "      --width W       new width, 1 to 16000; given alone, the height follows proportionally\n"
         "      --height H      new height, 1 to 9000; given alone, the width follows proportionally\n"
         "      --blur N        blur level when reducing, 2 to 4 (default 3)\n"
         "      --timeout S     seconds for each verdict: of check, and of each threshold of suggest\n"
         "                      (default 10); finding the givens takes at most as long again\n"
         "      --givens        check: the cells to give away that make the puzzle unique and\n"
         "                      line-solvable, searched once the verdict is known\n"
         "      --title T, --author A, --copyright C, --license L\n"
         "                      clues and sheet: sign the puzzle (replaces what its file says)\n"
         "      --page P        sheet: a4 (default), letter, legal, tabloid, a3, a2, a1 or a0\n"
         "      --cell MM       sheet: the cells' side, 1 to 50 mm (default 5); smaller when the\n"
         "                      puzzle does not fit, but clue numbers stay at least 2.5 mm high\n"
         "      --dpi N         sheet: the PNG's resolution, 30 to 2400 (default 300)\n"
         "      --solution      sheet: the solution on a page of its own (PDF), or in OUT-solution.svg\n"
         "                      or OUT-solution.png\n"
         "      --givens        sheet: draw the givens that make the puzzle line-solvable\n"
         "      --from T1       suggest: the first threshold (default 1)\n"
         "      --to T2         suggest: the last threshold (default 255)\n"
         "  -j, --jobs N        inputs converted at once, or suggest's thresholds checked at once\n"
         "                      (default: all cores)\n"
         "  -q, --quiet         no progress bar (it shows only on a terminal)\n"
         "  -h, --help          this text\n"
         "      --version       the version\n"
         "\n"
         "Each failing input prints one line \"velmaro-cli: NAME: TEXT\" to standard error; the others\n"
         "go on. Exit status: 0 all inputs converted, 1 any input failed, 2 usage error.\n"
         "check exits with its verdict: 0 unique and line-solvable, 3 unique but needs search,\n"
         "4 several solutions, 5 undecided within the timeout, 6 no solution (clues of a .non file).\n";
}

}  // namespace velmaro::cli
