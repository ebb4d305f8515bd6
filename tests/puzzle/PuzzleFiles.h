/*
 * Turns text files into the grids and clues that tests and benchmark work on. Both readers load
 * the whole file through ReadText, so a file that cannot be opened ends in the same exception. The
 * matrix reader then goes line by line, while the clue reader splits the text into tokens and
 * walks over them by index. The functions share no state and are inline, so several source files
 * can include them.
 */
#pragma once
// Readers for the sample puzzles, shared by the tests and the benchmark: matrix text files and the
// clue tables of MathProg data files.
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "puzzle/Grid.h"

namespace velmaro::test {

// Binary mode leaves carriage returns in the text, which is why the matrix reader strips them
// itself.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline puzzle::Grid ReadMatrixGrid(const std::string& path) {
  std::vector<std::string> rows;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped, so an empty row has to be written out in zeros.
    if (!line.empty()) rows.push_back(line);
  }
  return puzzle::Grid::FromRows(rows);
}

namespace detail {

// "param m:=3;" gives the tokens param, m, :=, 3 and ;.
inline std::vector<std::string> Tokens(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) break;
      // Stops on the closing slash, and the loop's own step moves past it. The blank added next
      // keeps the words on either side apart.
      i = end + 1;
      plain += ' ';
    } else {
      const char c = text[i];
      // ":=" and ";" stand apart from the words around them.
      if (c == ';' || c == ':') {
        plain += ' ';
        plain += c;
        if (c == ':' && i + 1 < text.size() && text[i + 1] == '=') plain += text[++i];
        plain += ' ';
      } else {
        plain += c;
      }
    }
  }
  std::vector<std::string> tokens;
  std::istringstream in(plain);
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

}  // namespace detail

inline puzzle::Clues ReadMathProgClues(const std::string& path) {
  const std::vector<std::string> t = detail::Tokens(ReadText(path));
  puzzle::Clues clues;
  auto fail = [&](const std::string& what) { throw std::runtime_error(path + ": " + what); };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != "param" || i + 1 >= t.size()) continue;
    const std::string name = t[i + 1];
    if ((name == "m" || name == "n") && i + 3 < t.size() && t[i + 2] == ":=") {
      (name == "m" ? clues.height : clues.width) = std::stoi(t[i + 3]);
    } else if ((name == "row" || name == "col") && i + 2 < t.size() && t[i + 2] == ":") {
      std::size_t j = i + 3;
      std::size_t columns = 0;
      // The headings only tell how many cells each table line has.
      for (; j < t.size() && t[j] != ":="; ++j) ++columns;
      ++j;
      std::vector<puzzle::Runs>& lines = name == "row" ? clues.rows : clues.columns;
      while (j < t.size() && t[j] != ";") {
        if (j + columns >= t.size()) fail("table ends early");
        // Line numbers must run 1, 2, 3 without gaps, since a line's position in the list is its
        // only index.
        if (std::stoul(t[j]) != lines.size() + 1) fail("line " + t[j] + " out of order");
        puzzle::Runs runs;
        for (std::size_t c = 1; c <= columns; ++c) {
          if (t[j + c] != "." && std::stoi(t[j + c]) > 0) runs.push_back(std::stoi(t[j + c]));
        }
        lines.push_back(runs);
        j += columns + 1;
      }
      i = j;
    }
  }
  if (clues.rows.size() != static_cast<std::size_t>(clues.height) ||
      clues.columns.size() != static_cast<std::size_t>(clues.width)) {
    fail("tables do not match m and n");
  }
  return clues;
}

}  // namespace velmaro::test
