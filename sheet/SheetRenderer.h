#pragma once
// Draws puzzle sheets into files: the one renderer behind the command line's files and the puzzle
// window's export, so that their pages are the same. Both reach it through the module (Sheet.h).
#include "sheet/Sheet.h"
#include "sheet/SheetPage.h"

namespace velmaro::sheet {

// The files of a sheet: one PDF (the solution on a second page), or an SVG or PNG per page. Throws
// Error when the puzzle does not fit (see LayOut) or a PNG would be too large.
SheetFiles RenderSheet(const SheetContent& content, const SheetSettings& settings, SheetFormat format,
                       int dpi);

}  // namespace velmaro::sheet
