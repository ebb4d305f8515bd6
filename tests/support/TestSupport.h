#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmaro::test {

// Absolute path of a public sample file, e.g. TestData("bmp/good/pal8.bmp").
std::string TestData(const std::string& relative);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The text of the program's Error that `f` throws, or "no error".
std::string ErrorOf(const std::function<void()>& f);
// A fresh empty folder for one test, removed at exit.
std::string TempDir();

}  // namespace velmaro::test
