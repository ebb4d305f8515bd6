/*
 * Keeps matrix text in one string plus the offset of its first undeleted byte, and turns file
 * bytes into that form and back. Queries go through Text(), so deleted first lines stay in memory
 * but are invisible. Only CR LF counts as a line break, so file bytes are first normalised by two
 * identical scans: one measures the result, the other fills a string of that size. Reading a file
 * stops at its first zero byte, and the capacity is checked on the raw bytes and again on the
 * normalised size.
 */
#include "files/MatrixText.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/Errors.h"
#include "files/Files.h"
#include "files/InputFiles.h"

namespace velmaro {

// Searches for LF and then checks the byte before it, so a lone LF is stepped over. In "1\n2\r\n"
// from 0, the LF at 1 follows a digit, the search resumes at 2, and the LF at 4 gives 3, the
// offset of its CR.
std::size_t MatrixText::FindBreak(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
    if (!lf) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    // Testing at > from first keeps the index from going below zero and ignores a pair whose CR
    // lies before `from`.
    if (at > from && text[at - 1] == '\r') return at - 1;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::string_view MatrixText::Text() const { return std::string_view(text_).substr(start_); }

void MatrixText::SetText(std::string text) {
  if (text.size() > kCapacity) throw Error(texts::kTextExceedsMemo);
  text_ = std::move(text);
  start_ = 0;
}

void MatrixText::Clear() {
  text_.clear();
  start_ = 0;
}

bool MatrixText::Empty() const { return start_ >= text_.size(); }

void MatrixText::AppendLine(std::string_view line) {
  // Only the undeleted bytes count towards the capacity.
  if (Text().size() + line.size() + MatrixText::kBreak.size() > kCapacity)
    throw Error(texts::kTextExceedsMemo);
  // At this point the bytes left to move are at most about as many as those being dropped.
  if (start_ > 0 && start_ >= text_.size() / 2) {
    // Drop deleted lines once they are the larger part, so appending after deletions stays bounded.
    text_.erase(0, start_);
    start_ = 0;
  }
  text_.append(line);
  text_.append(MatrixText::kBreak);
}

int MatrixText::LineCount() const {
  const std::string_view t = Text();
  std::size_t breaks = 0;
  for (std::size_t pos = FindBreak(t, 0); pos != std::string_view::npos; pos = FindBreak(t, pos + 2))
    ++breaks;
  // "1\r\n2" has one break and two lines; "1\r\n2\r\n" has two breaks and also two lines; empty
  // text has none.
  const bool lastEmpty = t.empty() || t.ends_with(MatrixText::kBreak);
  const std::size_t count = breaks + 1 - (lastEmpty ? 1 : 0);
  return count > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
}

std::string MatrixText::Line(int index) const {
  if (index < 0) return {};
  const std::string_view t = Text();
  std::size_t pos = 0;
  // Each call walks from the first line, so the cost grows with the index.
  for (int i = 0; i < index; ++i) {
    const std::size_t end = FindBreak(t, pos);
    if (end == std::string_view::npos) return {};
    pos = end + 2;
  }
  if (pos >= t.size()) return {};
  const std::size_t end = FindBreak(t, pos);
  const std::size_t length = (end == std::string_view::npos ? t.size() : end) - pos;
  return std::string(t.substr(pos, std::min(length, kMaxLineRead)));
}

void MatrixText::DeleteFirstLine() {
  const std::size_t end = FindBreak(Text(), 0);
  // The offset found is relative to Text(), hence the added start_.
  start_ = end == std::string_view::npos ? text_.size() : start_ + end + MatrixText::kBreak.size();
}

std::string MatrixText::CharAt(std::size_t position) const {
  const std::string_view t = Text();
  if (position >= t.size()) return {};
  return std::string(1, t[position]);
}

bool MatrixText::operator==(const MatrixText& other) const { return Text() == other.Text(); }

namespace {

// Walks the file up to its first zero byte as runs of plain bytes and line breaks (CR LF, CR, LF), finding
// each CR and LF with memchr once, so that the long runs of a matrix line cost little.
template <typename Plain, typename Break>
void ScanFile(std::span<const std::uint8_t> file, Plain plain, Break lineBreak) {
  if (file.empty()) return;  // its data() may be null, which memchr must not see
  const std::uint8_t* p = file.data();
  const std::uint8_t* end = p + file.size();
  if (const void* zero = std::memchr(p, 0, file.size())) end = static_cast<const std::uint8_t*>(zero);
  auto next = [&](std::uint8_t c) {
    const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return found ? static_cast<const std::uint8_t*>(found) : end;
  };
  const std::uint8_t* cr = next('\r');
  const std::uint8_t* lf = next('\n');
  while (p < end) {
    // A position is searched again only once passed. One that is absent stays at `end`, so it is
    // not searched for again.
    if (cr < p) cr = next('\r');
    if (lf < p) lf = next('\n');
    const std::uint8_t* stop = std::min(cr, lf);
    if (stop > p) plain(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    p = stop + 1;
    // CR LF is one break, while LF CR is two.
    if (*stop == '\r' && p < end && *p == '\n') ++p;
    lineBreak();
  }
}

// Bytes the normalised text takes, so that the text is allocated once.
std::size_t NormalizedSize(std::span<const std::uint8_t> file) {
  std::size_t size = 0;
  ScanFile(
      file, [&](const std::uint8_t*, std::size_t n) { size += n; },
      [&] { size += MatrixText::kBreak.size(); });
  return size;
}

// `size` must come from NormalizedSize on the same bytes, because the copies below do not check
// bounds.
std::string Normalize(std::span<const std::uint8_t> file, std::size_t size) {
  std::string text(size, '\0');
  char* out = text.data();
  ScanFile(
      file,
      [&](const std::uint8_t* run, std::size_t n) {
        std::memcpy(out, run, n);
        out += n;
      },
      [&] {
        std::memcpy(out, MatrixText::kBreak.data(), MatrixText::kBreak.size());
        out += MatrixText::kBreak.size();
      });
  return text;
}

}  // namespace

bool LooksLikeMatrix(std::span<const std::uint8_t> start) {
  bool digit = false;
  for (const std::uint8_t byte : start) {
    if (byte == 0) break;
    if (!IsMatrixByte(byte)) return false;
    digit = digit || IsMatrixCell(byte);
  }
  return digit;
}

std::string NormalizeMatrixBytes(std::span<const std::uint8_t> file) {
  return Normalize(file, NormalizedSize(file));
}

MatrixText MatrixTextFromFile(std::span<const std::uint8_t> file) {
  // Lone line feeds can double the text: refuse before allocating it.
  const std::size_t size = NormalizedSize(file);
  // For example, 600 MiB of lone line feeds would become 1200 MiB.
  if (size > MatrixText::kCapacity) throw Error(texts::kTextExceedsMemo);
  MatrixText text;
  text.SetText(Normalize(file, size));
  return text;
}

InputRules MatrixFileRules() {
  InputRules rules;
  rules.maxBytes = MatrixText::kCapacity;
  rules.tooLargeText = texts::kTextExceedsMemo;
  // A zero byte ends the text: the capacity counts the bytes before it, whatever the file's size.
  rules.refuseBySize = false;
  rules.endsAt = [](std::span<const std::uint8_t> bytes, std::size_t fresh) -> std::optional<std::size_t> {
    // Earlier pieces were already searched, so only the new bytes are; the result still counts
    // from the start and excludes the zero.
    const void* zero = std::memchr(bytes.data() + fresh, 0, bytes.size() - fresh);
    if (!zero) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data());
  };
  return rules;
}

MatrixText ReadMatrixFile(const std::string& path) {
  // The temporary holding the bytes lives until the whole expression ends, so the view stays valid
  // during the conversion.
  return MatrixTextFromFile(ReadInputFile(path, MatrixFileRules()).View());
}

void WriteMatrixFile(const std::string& path, const MatrixText& text, SaveBatch* batch) {
  WriteWholeFile(path, text.Text(), batch);
}

}  // namespace velmaro
