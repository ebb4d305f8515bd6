// The floor of a batch of JPEG files: each decoded by libjpeg (through DecodeJpeg, one thread a file)
// and nothing else, the files shared out among as many threads as the process may use, in one process.
// Timed from outside as a whole process, as the batch it is the floor of is (bench/batch_vs_floor.sh).
//   jpeg_floor FILE...
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "codecs/JpegFile.h"
#include "files/PictureFiles.h"
#include "system/Cores.h"

int main(int argc, char** argv) {
  const std::vector<std::string> files(argv + 1, argv + argc);
  std::atomic<std::size_t> next{0};
  std::atomic<long long> pixels{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      const velmaro::InputBytes bytes = velmaro::ReadPictureFile(files[i]);
      const velmaro::Bitmap picture = velmaro::DecodeJpeg(bytes.View(), false, 1);
      pixels += static_cast<long long>(picture.Width()) * picture.Height();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < velmaro::UsableCores(); ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return pixels > 0 ? 0 : 1;
}
