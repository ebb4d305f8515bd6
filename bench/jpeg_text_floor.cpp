// The floor of a batch that stores its texts: each JPEG file decoded by libjpeg (through DecodeJpeg, one
// thread a file), its matrix made at the default threshold and written with one plain write() into
// OUT/NAME.txt (created, or truncated where it is left from a run before), with no temporary file, no
// rename and no flush: the decoding and the kernel's storing of the same bytes that `velmaro-cli matrix
// FILE... -o OUT` stores, and nothing else. Timed from outside as a whole process
// (bench/batch_vs_floor.sh).
//   jpeg_text_floor OUT FILE...
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "codecs/JpegFile.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "imaging/MatrixRows.h"
#include "system/Cores.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jpeg_text_floor OUT FILE...\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::vector<std::string> files(argv + 2, argv + argc);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::string text, line;
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      const velmaro::InputBytes bytes = velmaro::ReadPictureFile(files[i]);
      const velmaro::Bitmap picture = velmaro::DecodeJpeg(bytes.View(), false, 1);
      text.clear();
      for (int y = 0; y < picture.Height(); ++y) {
        velmaro::imaging::MatrixRow(picture, y, 127, line);
        text += line;
        text += velmaro::MatrixText::kBreak;
      }
      std::string name = files[i].substr(files[i].rfind('/') + 1);
      name = out + "/" + name.substr(0, name.rfind('.')) + ".txt";
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
          ::close(fd) != 0)
        failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < velmaro::UsableCores(); ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return failed ? 1 : 0;
}
