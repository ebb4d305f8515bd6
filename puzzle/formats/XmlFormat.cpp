// The webpbn puzzle XML: <puzzleset><puzzle type="grid"> with <clues type="rows|columns"> of
// <line><count>N</count>...</line>, an optional <solution type="goal"><image> of "|X.X|" rows, and
// title, author and copyright. Read by a small streaming reader of our own: no DTD is loaded, no entity
// but the predefined and numeric ones is expanded, and nesting is bounded. Only the first puzzle of a
// set is read; colour puzzles are refused.
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

constexpr int kMaxDepth = 64;

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// Hands out start tags, end tags and text, in order, with the line each starts on.
class XmlReader {
 public:
  enum class Kind { kStart, kEnd, kText, kEndOfFile };

  explicit XmlReader(std::string_view text) : text_(WithoutByteOrderMark(text)) {}

  Kind Next() {
    if (pendingEnd_) {
      pendingEnd_ = false;
      return Kind::kEnd;
    }
    for (;;) {
      line_ = lineAtPos_;
      if (pos_ >= text_.size()) return Kind::kEndOfFile;
      if (text_[pos_] != '<') {
        text.clear();
        const std::size_t end = std::min(text_.find('<', pos_), text_.size());
        Decode(text_.substr(pos_, end - pos_), text);
        Advance(end);
        return Kind::kText;
      }
      if (StartsWith("<!--")) {
        SkipPast("-->", "a comment");
      } else if (StartsWith("<![CDATA[")) {
        const std::size_t start = pos_ + 9;
        SkipPast("]]>", "a CDATA section");
        text.assign(text_.substr(start, pos_ - 3 - start));
        return Kind::kText;
      } else if (StartsWith("<?")) {
        SkipPast("?>", "a processing instruction");
      } else if (StartsWith("<!")) {
        SkipDeclaration();
      } else if (StartsWith("</")) {
        Advance(pos_ + 2);
        element.name = ReadName();
        SkipSpaces();
        Expect('>');
        return Kind::kEnd;
      } else {
        ReadStartTag();
        return Kind::kStart;
      }
    }
  }

  int Line() const { return line_; }

  Element element;   // of the last start or end tag
  std::string text;  // of the last text

 private:
  bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void Advance(std::size_t to) {
    for (; pos_ < to; ++pos_) {
      if (text_[pos_] == '\n') ++lineAtPos_;
    }
  }

  void SkipPast(std::string_view end, const char* what) {
    const std::size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) Fail(line_, std::string("the file ends inside ") + what);
    Advance(found + end.size());
  }

  // <!DOCTYPE ...>, with an internal subset in brackets, is skipped unread.
  void SkipDeclaration() {
    int brackets = 0;
    for (std::size_t i = pos_ + 2; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      if (c == '>' && brackets <= 0) {
        Advance(i + 1);
        return;
      }
    }
    Fail(line_, "the file ends inside a declaration");
  }

  void SkipSpaces() {
    std::size_t i = pos_;
    while (i < text_.size() && (IsSpace(text_[i]) || text_[i] == '\n')) ++i;
    Advance(i);
  }

  void Expect(char c) {
    if (pos_ >= text_.size()) Fail(lineAtPos_, "the file ends inside a tag");
    if (text_[pos_] != c)
      Fail(lineAtPos_,
           std::string("\"") + c + "\" expected, found \"" + Shown(text_.substr(pos_, 10)) + "\"");
    Advance(pos_ + 1);
  }

  std::string ReadName() {
    std::size_t end = pos_;
    while (end < text_.size() && IsNameChar(text_[end])) ++end;
    if (end == pos_) {
      if (pos_ >= text_.size()) Fail(lineAtPos_, "the file ends inside a tag");
      Fail(lineAtPos_, "a tag without a name at \"" + Shown(text_.substr(pos_, 10)) + "\"");
    }
    constexpr std::size_t kLongestName = 64;
    if (end - pos_ > kLongestName) Fail(lineAtPos_, "a name longer than 64 characters");
    std::string name(text_.substr(pos_, end - pos_));
    Advance(end);
    return name;
  }

  void ReadStartTag() {
    Advance(pos_ + 1);
    element.name = ReadName();
    element.attributes.clear();
    for (;;) {
      SkipSpaces();
      if (pos_ >= text_.size()) Fail(lineAtPos_, "the file ends inside a tag");
      if (StartsWith("/>")) {
        Advance(pos_ + 2);
        pendingEnd_ = true;
        return;
      }
      if (text_[pos_] == '>') {
        Advance(pos_ + 1);
        return;
      }
      std::string name = ReadName();
      SkipSpaces();
      Expect('=');
      SkipSpaces();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
        Fail(lineAtPos_, "the value of " + name + " is not quoted");
      const char quote = text_[pos_];
      const std::size_t end = text_.find(quote, pos_ + 1);
      if (end == std::string_view::npos) Fail(lineAtPos_, "the file ends inside a tag");
      std::string value;
      Decode(text_.substr(pos_ + 1, end - pos_ - 1), value);
      Advance(end + 1);
      if (element.attributes.size() >= 32) Fail(lineAtPos_, "too many attributes");
      element.attributes[std::move(name)] = std::move(value);
    }
  }

  // Character references and the predefined entities; any other entity stays as written.
  void Decode(std::string_view raw, std::string& out) {
    out.reserve(out.size() + raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t semicolon = raw.find(';', i);
      if (semicolon == std::string_view::npos || semicolon - i > 10) {
        out += raw[i];
        continue;
      }
      const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
      static const std::pair<std::string_view, std::string_view> kNamed[] = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"copy", "\xC2\xA9"}};
      bool done = false;
      for (const auto& [entity, value] : kNamed) {
        if (name == entity) {
          out += value;
          done = true;
        }
      }
      if (!done && name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::uint32_t code = 0;
        bool valid = name.size() > (hex ? 2u : 1u);
        for (std::size_t k = hex ? 2 : 1; k < name.size() && valid; ++k) {
          const char c = name[k];
          const int digit = IsDigit(c)                    ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
          valid = digit >= 0;
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
          if (code > 0x10FFFF) valid = false;
        }
        if (valid && code != 0) {
          AppendUtf8(out, code);
          done = true;
        }
      }
      if (done) {
        i = semicolon;
      } else {
        out += raw[i];
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int lineAtPos_ = 1;
  int line_ = 1;
  bool pendingEnd_ = false;
};

std::string Attribute(const Element& element, const std::string& name, std::string fallback = {}) {
  const auto found = element.attributes.find(name);
  return found == element.attributes.end() ? fallback : found->second;
}

}  // namespace

Puzzle ParseXml(std::string_view text) {
  XmlReader xml(text);
  Puzzle puzzle;
  std::vector<std::string> open;  // names of the open elements
  bool inPuzzle = false, puzzleDone = false;
  std::string defaultColour = "black", backgroundColour = "white";
  std::map<std::string, std::string> colourOfChar;  // from <color char="X" name="black">
  std::vector<Runs> rows, columns;
  bool sawRows = false, sawColumns = false;
  std::vector<Runs>* clues = nullptr;
  std::string image;
  int imageLine = 0;
  bool inGoal = false;
  std::string* textTarget = nullptr;
  std::string countText;
  bool inCount = false;
  // Depths at which the puzzle, the clue block, the solution and the count opened: only their own end
  // tags close them, not a nested element of the same name.
  std::size_t puzzleDepth = 0, cluesDepth = 0, goalDepth = 0, countDepth = 0;

  for (;;) {
    const XmlReader::Kind kind = xml.Next();
    const int line = xml.Line();
    if (kind == XmlReader::Kind::kEndOfFile) break;
    if (kind == XmlReader::Kind::kText) {
      if (textTarget) {
        if (textTarget->size() + xml.text.size() > text.size()) Fail(line, "text too long");
        *textTarget += xml.text;
      } else if (open.empty() && xml.text.find_first_not_of(" \t\r\n") != std::string::npos) {
        Fail(line, "text outside the puzzle set: \"" + Shown(Trim(xml.text)) + "\"");
      }
      continue;
    }
    if (kind == XmlReader::Kind::kStart) {
      const Element& e = xml.element;
      if (open.empty() && e.name != "puzzleset" && e.name != "puzzle")
        Fail(line, "<" + Shown(e.name) + "> is not a webpbn puzzle set");
      if (open.size() >= static_cast<std::size_t>(kMaxDepth)) Fail(line, "elements nested too deeply");
      open.push_back(e.name);
      textTarget = nullptr;
      if (!inPuzzle) {
        if (e.name == "puzzle" && !puzzleDone) {
          const std::string type = Attribute(e, "type", "grid");
          if (type != "grid") Fail(line, "a puzzle of type \"" + Shown(type) + "\" is not a grid");
          defaultColour = Attribute(e, "defaultcolor", "black");
          backgroundColour = Attribute(e, "backgroundcolor", "white");
          inPuzzle = true;
          puzzleDepth = open.size();
        }
        continue;
      }
      const std::string& parent = open.size() >= 2 ? open[open.size() - 2] : std::string();
      if (parent == "puzzle") {
        if (e.name == "title") textTarget = &puzzle.info.title;
        if (e.name == "author") textTarget = &puzzle.info.author;
        if (e.name == "copyright") textTarget = &puzzle.info.copyright;
        if (e.name == "color") {
          const std::string character = Attribute(e, "char");
          if (!character.empty()) colourOfChar[character] = Attribute(e, "name");
          if (colourOfChar.size() > 256) Fail(line, "too many colours");
        }
        if (e.name == "clues") {
          const std::string type = Attribute(e, "type");
          if (type != "rows" && type != "columns")
            Fail(line, "clues of type \"" + Shown(type) + "\"; rows or columns expected");
          bool& seen = type == "rows" ? sawRows : sawColumns;
          if (seen) Fail(line, "a second block of " + type + " clues");
          seen = true;
          clues = type == "rows" ? &rows : &columns;
          cluesDepth = open.size();
        }
        if (e.name == "solution") {
          inGoal = Attribute(e, "type", "goal") == "goal" && imageLine == 0;
          goalDepth = open.size();
        }
      } else if (parent == "clues" && e.name == "line" && clues) {
        CheckLineCount(clues->size(), line);
        clues->emplace_back();
      } else if (parent == "line" && e.name == "count" && clues && open.size() >= 3 &&
                 open[open.size() - 3] == "clues") {
        const std::string colour = Attribute(e, "color", defaultColour);
        if (colour != defaultColour)
          Fail(line, "colour puzzles are not supported (a count of " + Shown(colour) + ")");
        countText.clear();
        textTarget = &countText;
        inCount = true;
        countDepth = open.size();
      } else if (parent == "solution" && e.name == "image" && inGoal) {
        imageLine = line;
        image.clear();
        textTarget = &image;
      }
      continue;
    }
    // An end tag.
    if (open.empty() || open.back() != xml.element.name)
      Fail(line, "</" + Shown(xml.element.name) + "> closes " +
                     (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
    const std::size_t depth = open.size();
    const std::string name = std::move(open.back());
    open.pop_back();
    textTarget = nullptr;
    if (!inPuzzle) continue;
    if (name == "puzzle" && depth == puzzleDepth) {
      inPuzzle = false;
      puzzleDone = true;
    } else if (name == "clues" && depth == cluesDepth) {
      clues = nullptr;
    } else if (name == "solution" && depth == goalDepth) {
      inGoal = false;
    } else if (name == "count" && inCount && depth == countDepth) {
      inCount = false;
      int run = 0;
      const std::string_view number = Trim(countText);
      if (!ReadNumber(number, run) || run < 1)
        Fail(line, "the count \"" + Shown(number) + "\" is not a positive number");
      clues->back().push_back(run);
      if (clues->back().size() > static_cast<std::size_t>(kMaxSide)) Fail(line, "too many runs");
    }
  }
  if (!open.empty()) Fail(xml.Line(), "the file ends inside <" + open.back() + ">");
  if (!puzzleDone) Fail("no <puzzle> in the file");

  if (imageLine) {
    // Rows between "|" marks, one cell per character.
    std::vector<std::string> cellRows;
    std::string row;
    bool inRow = false;
    int rowLine = imageLine;
    std::string filledChars, emptyChars;
    for (const auto& [character, colour] : colourOfChar) {
      if (colour == defaultColour) filledChars += character;
      if (colour == backgroundColour) emptyChars += character;
    }
    if (filledChars.empty()) filledChars = "X";
    if (emptyChars.empty()) emptyChars = ".";
    for (const char c : image) {
      if (c == '\n') ++rowLine;
      if (c == '|') {
        if (inRow) {
          if (cellRows.size() >= static_cast<std::size_t>(kMaxSide))
            Fail(rowLine, "too many rows in the image");
          cellRows.push_back(row);
        }
        row.clear();
        inRow = !inRow;
        continue;
      }
      if (!inRow) {
        if (!IsSpace(c) && c != '\n')
          Fail(rowLine, "\"" + Shown(std::string_view(&c, 1)) + "\" outside an image row");
        continue;
      }
      if (filledChars.find(c) != std::string::npos) {
        row += '1';
      } else if (emptyChars.find(c) != std::string::npos) {
        row += '0';
      } else {
        Fail(rowLine, "the image holds \"" + Shown(std::string_view(&c, 1)) +
                          "\", which is neither the puzzle's colour nor its background");
      }
    }
    if (inRow) Fail(rowLine, "an image row without its closing \"|\"");
    try {
      puzzle.goal = Grid::FromRows(cellRows);
    } catch (const Error& error) {
      Fail(imageLine, "the image: " + error.Text());
    }
  }
  if (!sawRows && !sawColumns && puzzle.goal) {
    puzzle.clues = CluesOf(*puzzle.goal);
  } else {
    if (!sawRows) Fail("the row clues are missing");
    if (!sawColumns) Fail("the column clues are missing");
    puzzle.clues.width = static_cast<int>(columns.size());
    puzzle.clues.height = static_cast<int>(rows.size());
    puzzle.clues.rows = std::move(rows);
    puzzle.clues.columns = std::move(columns);
  }
  for (std::string* s : {&puzzle.info.title, &puzzle.info.author, &puzzle.info.copyright})
    *s = std::string(Trim(OneLine(*s)));
  FinishPuzzle(puzzle, imageLine);
  return puzzle;
}

namespace {

std::string Escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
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
        out += c;
    }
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
