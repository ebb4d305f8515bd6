#pragma once
// The matrix text as the matrix memo holds it: bytes with CR LF line breaks, and its files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/InputFiles.h"

namespace velmaro {

class SaveBatch;  // files/Files.h

class MatrixText {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 30;  // 1 GiB
  static constexpr std::string_view kBreak = "\r\n";              // after every line creation makes

  std::string_view Text() const;
  void SetText(std::string text);  // throws Error(texts::kTextExceedsMemo) above kCapacity, unchanged
  void Clear();
  bool Empty() const;
  void AppendLine(std::string_view line);  // line + CR LF, as creation appends rows

  int LineCount() const;              // breaks + 1, less one when the last line is empty
  std::string Line(int index) const;  // without its break, at most 4096 chars; past the end -> ""
  void DeleteFirstLine();             // with its break; no break -> all characters
  std::string CharAt(std::size_t position) const;  // one char or "" past the end
  bool operator==(const MatrixText& other) const;

  static constexpr std::size_t kMaxLineRead = 4096;
  // Offset of the next CR LF at or after `from`, npos when none follows. Only CR LF breaks a line: every
  // way into the text (files, creation) gives CR LF.
  static std::size_t FindBreak(std::string_view text, std::size_t from);

 private:
  std::string text_;
  std::size_t start_ = 0;  // deleted first lines stay in text_ (no move of the rest) until SetText
};

std::string NormalizeMatrixBytes(std::span<const std::uint8_t> file);  // CR LF / CR / LF -> CR LF, NUL ends
// A file's bytes as opening a matrix file takes them: normalised, "Text exceeds memo capacity" when the
// normalised text would not fit (checked before it is allocated).
MatrixText MatrixTextFromFile(std::span<const std::uint8_t> file);
// How a matrix file is read: up to its first zero byte, "Text exceeds memo capacity" past kCapacity bytes.
InputRules MatrixFileRules();
MatrixText ReadMatrixFile(const std::string& path);  // "Cannot open file..." / "Text exceeds memo capacity"
// What a matrix text is made of, for every reader of one: cells "0" to "9", of which any digit but "0" is
// filled, in lines broken by CR and LF.
inline bool IsMatrixCell(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
inline bool IsFilledCell(std::uint8_t cell) { return cell != '0'; }
inline bool IsMatrixByte(std::uint8_t byte) { return IsMatrixCell(byte) || byte == '\r' || byte == '\n'; }
// The start of a file holds matrix text: digits and line breaks only (a zero byte ends the text), at
// least one digit. Pictures never do: their first bytes are "BM" or a JPEG marker.
bool LooksLikeMatrix(std::span<const std::uint8_t> start);
// Through WriteWholeFile; `batch`: see SaveBatch.
void WriteMatrixFile(const std::string& path, const MatrixText& text, SaveBatch* batch = nullptr);

}  // namespace velmaro
