/*
 * Builds the texts that errors show and turns a caught exception back into text. File errors name
 * the file by its path from the root, worked out without asking whether the file exists. Bytes in
 * Windows-1251 are converted to UTF-8 before they enter a message.
 */
#include "core/Errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace velmaro {

namespace {
std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too short, so it doubles and tries again. Any other failure, such
  // as a deleted folder, falls back to the root.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}
}  // namespace

// The path from the root with "." and ".." resolved by name and repeated "/" dropped; the bytes of the
// names stay as they are, whatever their encoding.
std::string AbsolutePath(const std::string& path) {
  // An empty path gives the current folder. The names below are views into this string, so it must
  // outlive them.
  const std::string full = !path.empty() && path.front() == '/' ? path : CurrentFolder() + "/" + path;
  std::vector<std::string_view> names;
  const std::string_view rest(full);
  // Takes one name per turn: "/a/./b/../c" yields "", "a", ".", "b", "..", "c" and ends as "/a/c".
  // Empty names come from the leading or repeated "/".
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view name = rest.substr(start, end - start);
    if (name == "..") {
      // Above the root a ".." is kept, as the windows have always shown such a path.
      if (!names.empty() && names.back() != "..")
        names.pop_back();
      else
        names.push_back(name);
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  if (names.empty()) return "/";
  std::string out;
  for (const std::string_view name : names) (out += '/') += name;
  return out;
}

// The base class gets only the numbered text, so Text() and what() lack the library's sentence;
// LibraryText() holds it.
JpegError::JpegError(int number, const std::string& libraryText)
    : Error(JpegErrorText(number)),
      number_(number),
      libraryText_(std::make_shared<const std::string>(libraryText)) {}

StreamWriteError::StreamWriteError(const std::string& path, int cause)
    : Error(texts::kStreamWriteError), path_(std::make_shared<const std::string>(path)), cause_(cause) {}

std::string JpegErrorText(int messageNumber) { return "JPEG error #" + std::to_string(messageNumber); }

// The error number is passed in by value because AbsolutePath may call getcwd, which can itself
// change errno.
std::string CannotOpenFileText(const std::string& path, int errnoValue) {
  return "Cannot open file \"" + AbsolutePath(path) + "\". " + std::strerror(errnoValue);
}

std::string CannotCreateFileText(const std::string& path, int errnoValue) {
  return "Cannot create file \"" + AbsolutePath(path) + "\". " + std::strerror(errnoValue);
}

std::string NotValidIntegerText(const std::string& cell) {
  std::string text = "'";
  text += Cp1251ToUtf8(cell);
  return text + "' is not a valid integer value";
}

std::string TooManyScansText(int limit) {
  return "The JPEG file holds more than " + std::to_string(limit) + " scans; no real picture has that many";
}

// Rethrows the current exception to find its type; with none being handled, the bare throw ends
// the program. The order of the handlers matters: Error and std::bad_alloc both derive from
// std::exception, whose handler would otherwise take them first and cut an Error's text at a zero
// byte.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const Error& e) {
    return e.Text();
  } catch (const std::bad_alloc&) {
    return texts::kOutOfMemory;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// "abc" becomes "abc.", while a text ending in "." or ")" stays as it is, since ")" sorts before
// ".". Empty text stays empty.
std::string WithFinalStop(const std::string& utf8) {
  // A last byte of 0x80 or more ends a character beyond ASCII (or a broken one), which sorts after ".".
  if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) > '.') return utf8 + ".";
  return utf8;
}

std::string Cp1251ToUtf8(const std::string& bytes) {
  // Code points of bytes 0x80 to 0xFF (0x98 is unassigned).
  static constexpr char16_t kHigh[128] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
      0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
      0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
      0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
      0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
      0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};
  std::string text;
  text.reserve(bytes.size() * 2);
  // The unsigned type matters: a plain char may be negative from 0x80 on and would miss the table.
  for (const unsigned char c : bytes) {
    const char16_t code = c < 0x80 ? c : kHigh[c - 0x80];
    if (code < 0x80) {
      // One to three bytes are enough, as the table holds nothing above 0xFFFF. Byte 0xC0 is code
      // 0x0410 and becomes D0 90; byte 0x88 is 0x20AC and becomes E2 82 AC.
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

}  // namespace velmaro
