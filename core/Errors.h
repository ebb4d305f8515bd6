#pragma once
// The program's error type and the error texts that more than one place raises. The windows' other texts
// are in core/WindowTexts.h.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmaro {

// An error that ends a command and reaches the application error box (or the command line's error line).
class Error : public std::runtime_error {
 public:
  // Inline, so that libraries which only throw it need not link the platform.
  explicit Error(const std::string& text)
      : std::runtime_error(text), text_(std::make_shared<const std::string>(text)) {}
  explicit Error(const char* text) : Error(std::string(text)) {}
  // The whole text: what() ends at a zero byte, which a line quoted from a file may hold.
  const std::string& Text() const noexcept { return *text_; }

 private:
  std::shared_ptr<const std::string> text_;  // shared, so that copying never throws
};

// libjpeg's failure, "JPEG error #N" in the windows; the command line adds the library's own sentence
// for it, with the details it filled in.
class JpegError : public Error {
 public:
  JpegError(int number, const std::string& libraryText);
  int Number() const noexcept { return number_; }
  const std::string& LibraryText() const noexcept { return *libraryText_; }

 private:
  int number_;
  std::shared_ptr<const std::string> libraryText_;
};

// "Stream write error" in the windows; the command line adds the file and the system's reason (errno,
// 0 when there is none).
class StreamWriteError : public Error {
 public:
  StreamWriteError(const std::string& path, int cause);
  const std::string& Path() const noexcept { return *path_; }
  int Cause() const noexcept { return cause_; }

 private:
  std::shared_ptr<const std::string> path_;
  int cause_;
};

namespace texts {
// A command's missing precondition, shown in an error box (and by the command line as its error).
inline constexpr const char* kNoPicture = "Вы не загрузили изображение.";
inline constexpr const char* kNoMatrix = "Вы не загрузили матрицу.";
// Errors raised inside commands.
inline constexpr const char* kBitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kTextExceedsMemo = "Text exceeds memo capacity";
inline constexpr const char* kOutOfMemory = "Out of memory";
}  // namespace texts

// The path from the root, as the error texts name a file.
std::string AbsolutePath(const std::string& path);
std::string JpegErrorText(int messageNumber);                             // "JPEG error #%d"
std::string CannotOpenFileText(const std::string& path, int errnoValue);  // absolute path, strerror
std::string CannotCreateFileText(const std::string& path, int errnoValue);
std::string NotValidIntegerText(const std::string& cell);  // cell as Windows-1251 bytes
std::string TooManyScansText(int limit);                   // a JPEG file that repeats its scans without end

// The text of the exception being handled (call inside a catch block): our errors and library errors
// by their message, std::bad_alloc as "Out of memory".
std::string CurrentErrorText();

// The application error box's rule: a full stop is appended when the last character sorts after ".".
std::string WithFinalStop(const std::string& utf8);

// Windows-1251 bytes as UTF-8, for showing matrix bytes to a person.
std::string Cp1251ToUtf8(const std::string& bytes);

}  // namespace velmaro
