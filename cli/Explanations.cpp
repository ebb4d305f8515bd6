#include "cli/Explanations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "cli/Outputs.h"
#include "core/Errors.h"
#include "files/InputFiles.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "imaging/MatrixRows.h"

namespace velmaro::cli {

namespace {

// libjpeg's numbers (release 6 numbering) that deserve plainer words than the library's own.
constexpr int kJpegNoStartOfImage = 53;
constexpr int kJpegConversionNotImplemented = 27;

// Enough of a file's start to tell a matrix text from other text.
constexpr std::size_t kLook = 4096;

enum class Kind { kUnknown, kBitmap, kJpeg, kMatrixText, kMarkedMatrixText };

// What the file's first bytes say it is. Only a regular file is looked at again: a pipe's bytes are gone.
Kind KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Kind::kUnknown;
  InputRules rules;
  rules.endsAt = [](std::span<const std::uint8_t> bytes, std::size_t) -> std::optional<std::size_t> {
    return std::min(bytes.size(), kLook);
  };
  InputBytes head;
  try {
    head = ReadInputFile(path, rules);
  } catch (const Error&) {
    return Kind::kUnknown;
  }
  std::span<const std::uint8_t> bytes = head.View();
  if (IsBitmapContent(bytes)) return Kind::kBitmap;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return Kind::kJpeg;
  // A matrix text is read byte for byte, so a UTF-8 byte-order mark is its first three "cells".
  const bool marked = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  if (marked) bytes = bytes.subspan(3);
  if (!LooksLikeMatrix(bytes)) return Kind::kUnknown;
  return marked ? Kind::kMarkedMatrixText : Kind::kMatrixText;
}

std::string Sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string WriteFailure(const std::string& path, int cause) {
  std::string text = path == kStandardOutput ? "Writing to standard output failed"
                                             : "Writing \"" + AbsolutePath(path) + "\" failed";
  // A cause of 0 means no errno is known, and strerror(0) would add a misleading "Success".
  if (cause != 0) text += std::string(": ") + std::strerror(cause);
  return text + ".";
}

std::string JpegExplanation(const JpegError& error, const FailureContext& context) {
  switch (error.Number()) {
    case kJpegNoStartOfImage:
      if (context.wantsPicture && KindOf(context.input) == Kind::kMatrixText)
        return "Not a picture but a matrix text: velmaro-cli decode makes a picture of it.";
      return "Not a JPEG file: it has no start-of-image marker.";
    case kJpegConversionNotImplemented:
      return "CMYK JPEG files are not supported.";
    default:
      return error.LibraryText().empty() ? "" : Sentence(error.LibraryText());
  }
}

// Where decoding stopped, in the terms of the text: the window's message names only the character.
std::string CellPosition(const imaging::DecodeCellError& failed) {
  if (failed.line <= 0) return "";
  const std::string line = std::to_string(failed.line);
  const std::string cells = std::to_string(failed.column) + (failed.column == 1 ? " cell" : " cells");
  if (failed.cell.empty())
    return "The text ends in matrix line " + line + " after " + cells + ", short of the first line.";
  if (failed.cell == "\r" || failed.cell == "\n")
    return "Matrix line " + line + " ends after " + cells + ", short of the first line.";
  return "It is cell " + std::to_string(failed.column + 1) + " of matrix line " + line + ".";
}

// A picture where a matrix was wanted fails at its first byte: say what it is instead.
std::string PictureForMatrix(const FailureContext& context) {
  if (context.wantsPicture) return "";
  switch (KindOf(context.input)) {
    case Kind::kBitmap:
      return "It is a bitmap picture, not a matrix text: velmaro-cli matrix makes a matrix of it.";
    case Kind::kJpeg:
      return "It is a JPEG picture, not a matrix text: velmaro-cli matrix makes a matrix of it.";
    case Kind::kMarkedMatrixText:
      return "The file starts with a UTF-8 byte-order mark, which a matrix text does not hold: save it "
             "without one.";
    default:
      return "";
  }
}

}  // namespace

std::string ExplainedErrorText(const FailureContext& context) {
  const std::string text = WithFinalStop(CurrentErrorText());
  std::string explanation;
  try {
    throw;
  } catch (const JpegError& e) {
    explanation = JpegExplanation(e, context);
  } catch (const imaging::DecodeCellError& e) {
    // What the file is says more than where a picture's first byte lies.
    explanation = PictureForMatrix(context);
    if (explanation.empty()) explanation = CellPosition(e);
  } catch (const StreamWriteError& e) {
    explanation = WriteFailure(context.output == kStandardOutput ? context.output : e.Path(), e.Cause());
  } catch (const Error& e) {
    if (e.Text() == texts::kStreamWriteError) explanation = WriteFailure(context.output, 0);
  } catch (...) {
  }
  if (explanation.empty()) explanation = PictureForMatrix(context);
  return explanation.empty() ? text : text + " " + explanation;
}

std::string Printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](std::string& out, unsigned char c) {
    // High half first, then low: 0x1b gives 1 and 11, written \x1b.
    out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
  };
  // The length of the UTF-8 sequence at `i`, 0 when the bytes there are none or a C1 control (which a
  // terminal may obey).
  auto sequence = [&](std::size_t i) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards lies beyond Unicode, so they leave
    // n at 0, as do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF)
      n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 4;
    // Must precede the loop, which reads ahead: a sequence cut off by the end of the text counts
    // as none.
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    // C2 80 to C2 9F encode the C1 controls; C2 A0 is the first printable one.
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;
    return n;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escape(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = sequence(i)) {
      out.append(text, i, n);
      // The loop's own ++i takes the last step, so three bytes add 2 here.
      i += n - 1;
    } else {
      // Only this byte is escaped and the scan resumes at the next, so E2 41 comes out as \xe2A
      // and the letter survives.
      escape(out, c);
    }
  }
  return out;
}

}  // namespace velmaro::cli
