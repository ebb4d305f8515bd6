// The webpbn puzzle XML: <puzzleset><puzzle type="grid"> with <clues type="rows|columns"> of
// <line><count>N</count>...</line>, an optional <solution type="goal"><image> of "|X.X|" rows, and
// title, author and copyright. Read with expat, which knows the encodings and the well-formedness rules;
// no external entity is ever loaded, a file that declares entities is refused (their expansion is how a
// small file grows without bound), references to entities of an external DTD stay as written, and
// nesting is bounded. Only the first puzzle of a set is read; colour puzzles are refused.
#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kLongestName = 64;
constexpr std::size_t kMostAttributes = 32;

// expat's name and value pairs, ended by a null name.
using Attributes = const XML_Char**;

std::string Attribute(Attributes attributes, std::string_view name, std::string fallback = {}) {
  for (Attributes a = attributes; a[0]; a += 2) {
    if (name == a[0]) return a[1];
  }
  return fallback;
}

enum class Tag : std::uint8_t {
  kOther,
  kPuzzleset,
  kPuzzle,
  kTitle,
  kAuthor,
  kCopyright,
  kColor,
  kClues,
  kLine,
  kCount,
  kSolution,
  kImage
};

// The webpbn mapping, fed by expat's events in document order.
class WebpbnReader {
 public:
  explicit WebpbnReader(std::size_t inputSize) : inputSize_(inputSize) {}

  void Start(int line, std::string_view name, Attributes attributes);
  void End(int line);
  void Text(std::string_view text);
  // After the last event; `line` is the last line of the file.
  Puzzle Finish();

  const std::vector<std::string>& Open() const { return open_; }

 private:
  std::size_t inputSize_;
  Puzzle puzzle_;
  std::vector<std::string> open_;  // names of the open elements
  std::vector<Tag> tags_;          // and what each is
  bool inPuzzle_ = false, puzzleDone_ = false;
  std::string defaultColour_ = "black", backgroundColour_ = "white";
  std::map<std::string, std::string> colourOfChar_;  // from <color char="X" name="black">
  std::vector<Runs> rows_, columns_;
  bool sawRows_ = false, sawColumns_ = false;
  std::vector<Runs>* clues_ = nullptr;
  std::string image_;
  int imageLine_ = 0;
  bool inGoal_ = false;
  std::string* textTarget_ = nullptr;
  std::string countText_;
  bool inCount_ = false;
  // Depths at which the puzzle, the clue block, the solution and the count opened: only their own end
  // tags close them, not a nested element of the same name.
  std::size_t puzzleDepth_ = 0, cluesDepth_ = 0, goalDepth_ = 0, countDepth_ = 0;
  int infoLine_[3] = {0, 0, 0};  // where the title, author and copyright start
};

void WebpbnReader::Text(std::string_view text) {
  if (!textTarget_) return;
  if (textTarget_->size() + text.size() > inputSize_) Fail(MessageId::kXmlTextTooLong);
  *textTarget_ += text;
}

Tag TagOf(std::string_view name) {
  static constexpr std::pair<std::string_view, Tag> kTags[] = {
      {"count", Tag::kCount},       {"line", Tag::kLine},           {"clues", Tag::kClues},
      {"puzzle", Tag::kPuzzle},     {"puzzleset", Tag::kPuzzleset}, {"title", Tag::kTitle},
      {"author", Tag::kAuthor},     {"copyright", Tag::kCopyright}, {"color", Tag::kColor},
      {"solution", Tag::kSolution}, {"image", Tag::kImage}};
  for (const auto& [text, tag] : kTags) {
    if (name == text) return tag;
  }
  return Tag::kOther;
}

void WebpbnReader::Start(int line, std::string_view name, Attributes attributes) {
  const Tag tag = TagOf(name);
  if (open_.empty() && tag != Tag::kPuzzleset && tag != Tag::kPuzzle)
    Fail(line, {MessageId::kXmlNotPuzzleSet, {Shown(name)}});
  if (open_.size() >= kMaxDepth) Fail(line, MessageId::kXmlTooDeep);
  open_.emplace_back(name);
  tags_.push_back(tag);
  textTarget_ = nullptr;
  if (!inPuzzle_) {
    if (tag == Tag::kPuzzle && !puzzleDone_) {
      const std::string type = Attribute(attributes, "type", "grid");
      if (type != "grid") Fail(line, {MessageId::kXmlNotGrid, {Shown(type)}});
      defaultColour_ = Attribute(attributes, "defaultcolor", "black");
      backgroundColour_ = Attribute(attributes, "backgroundcolor", "white");
      inPuzzle_ = true;
      puzzleDepth_ = open_.size();
    }
    return;
  }
  const std::size_t depth = tags_.size();
  const Tag parent = depth >= 2 ? tags_[depth - 2] : Tag::kOther;
  switch (parent) {
    case Tag::kPuzzle:
      switch (tag) {
        case Tag::kTitle:
        case Tag::kAuthor:
        case Tag::kCopyright: {
          const int i = tag == Tag::kTitle ? 0 : tag == Tag::kAuthor ? 1 : 2;
          std::string* info[] = {&puzzle_.info.title, &puzzle_.info.author, &puzzle_.info.copyright};
          textTarget_ = info[i];
          if (!infoLine_[i]) infoLine_[i] = line;
          break;
        }
        case Tag::kColor: {
          const std::string character = Attribute(attributes, "char");
          if (!character.empty()) colourOfChar_[character] = Attribute(attributes, "name");
          if (colourOfChar_.size() > 256) Fail(line, MessageId::kXmlTooManyColours);
          break;
        }
        case Tag::kClues: {
          const std::string type = Attribute(attributes, "type");
          if (type != "rows" && type != "columns") Fail(line, {MessageId::kXmlCluesType, {Shown(type)}});
          bool& seen = type == "rows" ? sawRows_ : sawColumns_;
          if (seen) Fail(line, type == "rows" ? MessageId::kXmlSecondRows : MessageId::kXmlSecondColumns);
          seen = true;
          clues_ = type == "rows" ? &rows_ : &columns_;
          cluesDepth_ = depth;
          break;
        }
        case Tag::kSolution:
          inGoal_ = Attribute(attributes, "type", "goal") == "goal" && imageLine_ == 0;
          goalDepth_ = depth;
          break;
        default:
          break;
      }
      break;
    case Tag::kClues:
      if (tag == Tag::kLine && clues_) {
        CheckLineCount(clues_->size(), line);
        clues_->emplace_back();
      }
      break;
    case Tag::kLine:
      if (tag == Tag::kCount && clues_ && depth >= 3 && tags_[depth - 3] == Tag::kClues) {
        if (attributes[0]) {
          const std::string colour = Attribute(attributes, "color", defaultColour_);
          if (colour != defaultColour_) Fail(line, {MessageId::kXmlColourCount, {Shown(colour)}});
        }
        countText_.clear();
        textTarget_ = &countText_;
        inCount_ = true;
        countDepth_ = depth;
      }
      break;
    case Tag::kSolution:
      if (tag == Tag::kImage && inGoal_) {
        imageLine_ = line;
        image_.clear();
        textTarget_ = &image_;
      }
      break;
    default:
      break;
  }
}

void WebpbnReader::End(int line) {
  // expat has matched the tags already.
  const std::size_t depth = open_.size();
  open_.pop_back();
  tags_.pop_back();
  textTarget_ = nullptr;
  if (!inPuzzle_) return;
  if (depth == puzzleDepth_) {
    inPuzzle_ = false;
    puzzleDone_ = true;
  } else if (depth == cluesDepth_) {
    clues_ = nullptr;
    cluesDepth_ = 0;
  } else if (depth == goalDepth_) {
    inGoal_ = false;
    goalDepth_ = 0;
  } else if (inCount_ && depth == countDepth_) {
    inCount_ = false;
    int run = 0;
    const std::string_view number = Trim(countText_);
    if (!ReadNumber(number, run) || run < 1) Fail(line, {MessageId::kXmlBadCount, {Shown(number)}});
    clues_->back().push_back(run);
    if (clues_->back().size() > static_cast<std::size_t>(kMaxSide)) Fail(line, MessageId::kTooManyRuns);
  }
}

Puzzle WebpbnReader::Finish() {
  if (!puzzleDone_) Fail(MessageId::kXmlNoPuzzle);
  Puzzle& puzzle = puzzle_;
  if (imageLine_) {
    // Rows between "|" marks, one cell per character.
    std::vector<std::string> cellRows;
    std::string row;
    bool inRow = false;
    int rowLine = imageLine_;
    std::string filledChars, emptyChars;
    for (const auto& [character, colour] : colourOfChar_) {
      if (colour == defaultColour_) filledChars += character;
      if (colour == backgroundColour_) emptyChars += character;
    }
    if (filledChars.empty()) filledChars = "X";
    if (emptyChars.empty()) emptyChars = ".";
    std::array<char, 256> cellOf{};  // '1', '0', or 0 for a character of neither
    for (const char c : emptyChars) cellOf[static_cast<unsigned char>(c)] = '0';
    for (const char c : filledChars) cellOf[static_cast<unsigned char>(c)] = '1';
    for (const char c : image_) {
      if (c == '\n') ++rowLine;
      if (c == '|') {
        if (inRow) {
          if (cellRows.size() >= static_cast<std::size_t>(kMaxSide))
            Fail(rowLine, MessageId::kXmlTooManyImageRows);
          cellRows.push_back(row);
        }
        row.clear();
        inRow = !inRow;
        continue;
      }
      if (!inRow) {
        if (!IsSpace(c) && c != '\n')
          Fail(rowLine, {MessageId::kXmlOutsideImageRow, {Shown(std::string_view(&c, 1))}});
        continue;
      }
      const char cell = cellOf[static_cast<unsigned char>(c)];
      if (!cell) Fail(rowLine, {MessageId::kXmlImageHolds, {Shown(std::string_view(&c, 1))}});
      row += cell;
    }
    if (inRow) Fail(rowLine, MessageId::kXmlUnclosedImageRow);
    try {
      puzzle.goal = Grid::FromRows(cellRows);
    } catch (const MessageError& error) {
      Fail(imageLine_, {MessageId::kXmlImage, {error.GetMessage()}});
    }
  }
  if (!sawRows_ && !sawColumns_ && puzzle.goal) {
    puzzle.clues = CluesOf(*puzzle.goal);
  } else {
    if (!sawRows_) Fail(MessageId::kXmlNoRowClues);
    if (!sawColumns_) Fail(MessageId::kXmlNoColumnClues);
    puzzle.clues.width = static_cast<int>(columns_.size());
    puzzle.clues.height = static_cast<int>(rows_.size());
    puzzle.clues.rows = std::move(rows_);
    puzzle.clues.columns = std::move(columns_);
  }
  std::string* info[] = {&puzzle.info.title, &puzzle.info.author, &puzzle.info.copyright};
  for (int i = 0; i < 3; ++i) {
    CheckPrintable(*info[i], infoLine_[i]);
    *info[i] = std::string(Trim(OneLine(*info[i])));
  }
  FinishPuzzle(puzzle, imageLine_);
  return std::move(puzzle);
}

// Runs expat over the whole text. Errors of the mapping cannot be thrown through expat's C frames: the
// handlers keep the first one, stop the parser, and it is thrown once expat has returned.
class ExpatRun {
 public:
  ExpatRun(std::string_view text, const char* encoding)
      : text_(text), parser_(XML_ParserCreate(encoding), XML_ParserFree), reader_(text.size()) {
    if (!parser_) Fail(MessageId::kOutOfMemory);
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &ExpatRun::OnStart, &ExpatRun::OnEnd);
    XML_SetCharacterDataHandler(p, &ExpatRun::OnText);
    XML_SetEntityDeclHandler(p, &ExpatRun::OnEntityDeclaration);
    // A default handler keeps expat from expanding entities in text; what it does not know (an
    // external DTD's entities, never loaded) comes to the skipped-entity handler.
    XML_SetDefaultHandler(p, [](void*, const XML_Char*, int) {});
    XML_SetSkippedEntityHandler(p, &ExpatRun::OnSkippedEntity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(p, &ExpatRun::OnUnknownEncoding, nullptr);
  }

  Puzzle Run() {
    XML_Parser p = parser_.get();
    // In pieces: expat copies what it is given into its own buffer, which then holds one piece, not
    // the whole file again.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    std::string_view rest = text_;
    XML_Status status = XML_STATUS_OK;
    do {
      const std::string_view piece = rest.substr(0, kPiece);
      rest.remove_prefix(piece.size());
      status = XML_Parse(p, piece.data(), static_cast<int>(piece.size()), rest.empty());
    } while (status == XML_STATUS_OK && !rest.empty());
    if (failure_) std::rethrow_exception(failure_);
    if (status != XML_STATUS_OK) Refuse();
    return reader_.Finish();
  }

 private:
  int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser_.get())); }

  template <typename F>
  static void Guarded(void* self, F&& body) {
    auto* run = static_cast<ExpatRun*>(self);
    if (run->failure_) return;
    try {
      body(*run);
    } catch (...) {
      run->failure_ = std::current_exception();
      XML_StopParser(run->parser_.get(), XML_FALSE);
    }
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    Guarded(self, [&](ExpatRun& run) {
      const int line = run.Line();
      CheckName(line, name);
      std::size_t count = 0;
      for (Attributes a = attributes; a[0]; a += 2) {
        if (++count > kMostAttributes) Fail(line, MessageId::kXmlTooManyAttributes);
        CheckName(line, a[0]);
      }
      run.reader_.Start(line, name, attributes);
    });
  }

  static void OnEnd(void* self, const XML_Char*) {
    Guarded(self, [&](ExpatRun& run) { run.reader_.End(run.Line()); });
  }

  static void OnText(void* self, const XML_Char* text, int length) {
    Guarded(self, [&](ExpatRun& run) {
      run.reader_.Text(std::string_view(text, static_cast<std::size_t>(length)));
    });
  }

  static void OnSkippedEntity(void* self, const XML_Char* name, int isParameterEntity) {
    if (isParameterEntity) return;
    Guarded(self, [&](ExpatRun& run) {
      const std::string_view entity(name);
      run.reader_.Text(entity == "copy" ? std::string("\xC2\xA9") : "&" + std::string(entity) + ";");
    });
  }

  static void OnEntityDeclaration(void* self, const XML_Char* name, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    Guarded(self, [&](ExpatRun& run) { Fail(run.Line(), {MessageId::kXmlEntityDeclared, {Shown(name)}}); });
  }

  // expat knows UTF-8, UTF-16, ISO-8859-1 and ASCII; any other encoding of one byte a character
  // (windows-1251, KOI8-R, ISO-8859-5 and the like) is mapped byte by byte through iconv.
  static int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const iconv_t convert = iconv_open("UTF-32LE", name);
    if (convert == reinterpret_cast<iconv_t>(-1)) return XML_STATUS_ERROR;
    bool single = true;
    for (int byte = 0; byte < 256 && single; ++byte) {
      char in = static_cast<char>(byte);
      unsigned char out[8];
      char* from = &in;
      char* to = reinterpret_cast<char*>(out);
      std::size_t inLeft = 1, outLeft = sizeof out;
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
      const std::size_t done = iconv(convert, &from, &inLeft, &to, &outLeft);
      if (done == static_cast<std::size_t>(-1) && errno == EINVAL) {
        single = false;  // the first byte of a longer sequence: not an encoding of one byte a character
      } else if (done == static_cast<std::size_t>(-1) || sizeof out - outLeft != 4) {
        info->map[byte] = -1;
      } else {
        info->map[byte] = static_cast<int>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
      }
    }
    iconv_close(convert);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return single ? XML_STATUS_OK : XML_STATUS_ERROR;
  }

  static void CheckName(int line, const XML_Char* name) {
    if (std::char_traits<char>::length(name) > kLongestName) Fail(line, MessageId::kXmlLongName);
  }

  // expat's own verdict, in the words of this reader where it has them.
  [[noreturn]] void Refuse() {
    XML_Parser p = parser_.get();
    const XML_Error code = XML_GetErrorCode(p);
    const int line = static_cast<int>(XML_GetCurrentLineNumber(p));
    const std::vector<std::string>& open = reader_.Open();
    const XML_Index at = XML_GetCurrentByteIndex(p);
    const std::string_view here = at >= 0 && static_cast<std::size_t>(at) < text_.size()
                                      ? text_.substr(static_cast<std::size_t>(at))
                                      : std::string_view();
    switch (code) {
      case XML_ERROR_NO_ELEMENTS:
        if (!open.empty()) Fail(line, {MessageId::kXmlEndsInsideElement, {open.back()}});
        break;
      case XML_ERROR_UNCLOSED_TOKEN:
      case XML_ERROR_UNCLOSED_CDATA_SECTION:
        Fail(line, here.starts_with("<!--")        ? MessageId::kXmlEndsInsideComment
                   : here.starts_with("<![CDATA[") ? MessageId::kXmlEndsInsideCdata
                   : here.starts_with("<?")        ? MessageId::kXmlEndsInsideInstruction
                   : here.starts_with("<!")        ? MessageId::kXmlEndsInsideDeclaration
                                                   : MessageId::kXmlEndsInsideTag);
      case XML_ERROR_TAG_MISMATCH:
        // expat stops on the name of the end tag.
        if (!open.empty()) {
          const std::string_view name = here.substr(0, std::min(here.find_first_of(" \t\r\n>"), here.size()));
          Fail(line, {MessageId::kXmlWrongClose, {Shown(name), open.back()}});
        }
        break;
      case XML_ERROR_BAD_CHAR_REF:
        Fail(line, {MessageId::kXmlBadCharacter,
                    {Shown(here.substr(0, std::min(here.find(';'), std::size_t{12}) + 1))}});
      default:
        break;
    }
    Fail(line, {MessageId::kXmlParser, {XML_ErrorString(code)}});
  }

  std::string_view text_;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser_;
  WebpbnReader reader_;
  std::exception_ptr failure_;
};

}  // namespace

Puzzle ParseXml(std::string_view text) {
  // Text that is UTF-16 or UTF-32 comes here already as UTF-8, whatever its declaration says.
  if (const std::optional<std::string> utf8 = Utf8OfWideText(text)) return ExpatRun(*utf8, "UTF-8").Run();
  return ExpatRun(text, nullptr).Run();
}

namespace {

// The length of the well-formed UTF-8 sequence at `i` of a character XML allows; 0 for anything else.
std::size_t XmlCharacterAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
  };
  const unsigned char c = byte(0);
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(1);
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
      (c == 0xF4 && second >= 0x90))
    return 0;  // overlong, a surrogate, or past U+10FFFF
  if (c == 0xEF && second == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;  // U+FFFE, U+FFFF
  return n;
}

// Text for an XML 1.0 file declared UTF-8: markup escaped, and bytes that are no character of it (text
// of another encoding read from a .non file) replaced by U+FFFD, so that the file stays well-formed.
std::string Escaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const std::size_t n = XmlCharacterAt(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(s, i, n);
    }
    i += n - 1;
  }
  return out;
}

}  // namespace

std::string WriteXml(const Puzzle& puzzle) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE pbn SYSTEM \"http://webpbn.com/pbn-0.3.dtd\">\n"
      "<puzzleset>\n"
      "<puzzle type=\"grid\" defaultcolor=\"black\">\n";
  auto property = [&](const char* name, const std::string& value) {
    const std::string shown = OneLine(value);
    if (!shown.empty()) text += std::string("<") + name + ">" + Escaped(shown) + "</" + name + ">\n";
  };
  property("title", puzzle.info.title);
  property("author", puzzle.info.author);
  property("copyright", puzzle.info.copyright);
  text +=
      "<color name=\"white\" char=\".\">fff</color>\n"
      "<color name=\"black\" char=\"X\">000</color>\n";
  auto block = [&](const char* type, const std::vector<Runs>& lines) {
    text += std::string("<clues type=\"") + type + "\">\n";
    for (const Runs& runs : lines) {
      text += "<line>";
      for (const int run : runs) text += "<count>" + std::to_string(run) + "</count>";
      text += "</line>\n";
    }
    text += "</clues>\n";
  };
  block("columns", puzzle.clues.columns);
  block("rows", puzzle.clues.rows);
  if (puzzle.goal) {
    text += "<solution type=\"goal\">\n<image>\n";
    const Grid& grid = *puzzle.goal;
    for (int y = 0; y < grid.height; ++y) {
      text += '|';
      for (int x = 0; x < grid.width; ++x) text += grid.Filled(y, x) ? 'X' : '.';
      text += "|\n";
    }
    text += "</image>\n</solution>\n";
  }
  text += "</puzzle>\n</puzzleset>\n";
  return text;
}

}  // namespace velmaro::puzzle
