#pragma once
// Runs the velmaro-cli binary on inputs made in a temporary folder.
#include <QByteArray>
#include <QStringList>
#include <string>
#include <vector>

#include "core/Bitmap.h"

namespace velmaro::test {

struct CliResult {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// Runs velmaro-cli with `args` in `folder` (relative names resolve there), `input` on its standard input.
CliResult RunCli(const QStringList& args, const std::string& folder, const QByteArray& input = {});

// A 24-bit picture from rows of colours.
Bitmap Picture(const std::vector<std::vector<TColor>>& rows);
Bitmap Solid(int width, int height, TColor color);
void WriteBmpFile(const std::string& path, const Bitmap& picture);
void WriteJpegFile(const std::string& path, const Bitmap& picture);
void WriteText(const std::string& path, const std::string& bytes);
std::string ReadText(const std::string& path);
Bitmap ReadBmpFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace velmaro::test
