// Writes the seed corpus of fuzz_bmp into a folder: our writer's pictures in every pixel format and the
// hand-built kinds that the bitmap tests check, each read back first.
//
//   build/fuzz/write_bmp_seeds fuzz/corpus/fuzz_bmp
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "codecs/BmpFile.h"
#include "tests/codecs/BmpCases.h"

namespace {

bool Save(const std::string& folder, std::string name, const velmaro::test::Bytes& bytes) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  try {
    velmaro::ReadBmp(bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_bmp_seeds: %s does not read: %s\n", name.c_str(), e.what());
    return false;
  }
  const std::string path = folder + "/" + name + ".bmp";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "write_bmp_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bmp_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  bool ok = true;
  for (const auto& [name, picture] : velmaro::test::PicturesOfEveryFormat(5, 3))
    ok &= Save(folder, std::string("written ") + name, velmaro::WriteBmp(picture));
  for (const velmaro::test::BmpKind& kind : velmaro::test::HandBuiltKinds())
    ok &= Save(folder, kind.name, velmaro::test::Build(kind.layout));
  return ok ? 0 : 1;
}
