/*
 * Shared helpers for sample files, scratch folders and error texts. File helpers throw
 * std::runtime_error on failure, which ErrorOf does not turn into text.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/Errors.h"

namespace velmaro::test {

std::string TestData(const std::string& relative) { return std::string(VELMARO_TESTDATA) + "/" + relative; }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream-buffer iterators copy raw bytes; formatted extraction would skip whitespace bytes such
  // as 0x0A.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    // Exceptions other than Error pass through and fail the calling test.
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

std::string TempDir() {
  // Static ownership keeps each folder alive after the call; QTemporaryDir deletes it when
  // destroyed at exit.
  static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  dirs.push_back(std::make_unique<QTemporaryDir>());
  return dirs.back()->path().toStdString();
}

}  // namespace velmaro::test
