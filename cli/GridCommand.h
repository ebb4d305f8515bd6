#pragma once
// grid: a picture made into a puzzle grid of any size, written as the matrix text, a puzzle file or a
// sheet.
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Conversions.h"
#include "imaging/GridImport.h"
#include "files/Files.h"

namespace velmaro::cli {

// The grey picture grid reads: a large colour JPEG decoded at the reduction that still leaves each cell
// 4 x 4 decoded pixels or more, any other picture as it opens.
imaging::GreyPicture GridPicture(const std::string& input, const imaging::ImportSettings& settings,
                                 unsigned threads);

// The reduction (1, 2, 4 or 8) a picture of this size may be decoded at for the settings' grid.
int GridReduction(int width, int height, const imaging::ImportSettings& settings);

// One input's result, written and waiting for its commit; `notes` gets the threshold "auto" chose.
PendingFile MakeGrid(const Options& options, const std::string& input, const std::string& output,
                     unsigned threads, RowObserver& rows, std::vector<std::string>& notes);

// grid into sheets: Qt draws them, and only on the main thread, so the inputs are made one after the
// other there, each reported as a batch reports it. Returns the exit status.
int RunGridSheets(const Options& options, const std::vector<std::string>& outputs);

}  // namespace velmaro::cli
