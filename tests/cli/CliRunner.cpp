/*
 * Starts the built velmaro-cli binary as a child process, hands it arguments and input, and brings
 * back its exit status and both output streams. The remaining helpers build small pictures and
 * move pictures and text between memory and disk, so that a test can lay out its inputs in a
 * folder, run the command there and read what it wrote.
 */
#include "tests/cli/CliRunner.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {

CliResult RunCli(const QStringList& args, const std::string& folder, const QByteArray& input) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder));
  process.start(QStringLiteral(VELMARO_BINARY_DIR "/cli/velmaro-cli"), args);
  CliResult result;
  if (!process.waitForStarted(10000)) {
    ADD_FAILURE() << "velmaro-cli did not start";
    return result;
  }
  if (!input.isEmpty()) process.write(input);
  // Closing the channel is the child's end of file. A command that reads its standard input to the
  // end would otherwise wait until the two-minute limit.
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "velmaro-cli did not finish";
  }
  // A crashed or killed child gives -1, the same value a CliResult holds when the process never
  // started.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

Bitmap Picture(const std::vector<std::vector<TColor>>& rows) {
  // The first row sets the width: at(0) throws on an empty list, and a later row must be at least
  // as long, because rows[y][x] is unchecked.
  Bitmap picture(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.SetPixel(x, y, rows[y][x]);
  return picture;
}

Bitmap Solid(int width, int height, TColor color) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, color);
  return picture;
}

void WriteBmpFile(const std::string& path, const Bitmap& picture) { WriteBytes(path, WriteBmp(picture)); }
void WriteJpegFile(const std::string& path, const Bitmap& picture) { WriteBytes(path, EncodeJpeg(picture)); }

void WriteText(const std::string& path, const std::string& bytes) {
  WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

Bitmap ReadBmpFile(const std::string& path) { return ReadBmp(ReadBytes(path)); }

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

}  // namespace velmaro::test
