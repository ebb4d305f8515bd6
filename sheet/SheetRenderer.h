#pragma once
// Draws puzzle sheets with QPainter: the one renderer behind the command line's files and the puzzle
// window's printing and export, so that their pages are the same.
#include <QPainter>

#include "sheet/Sheet.h"
#include "sheet/SheetLayout.h"

namespace velmaro::sheet {

// One page on a painter whose device has `dpi` dots per inch (the page's top left corner at the
// device's origin). `solutionPage` draws the solution's cells filled and says so under the header.
void DrawSheetPage(QPainter& painter, double dpi, const SheetLayout& layout, const SheetContent& content,
                   bool solutionPage);

// The files of a sheet: one PDF (the solution on a second page), or an SVG or PNG per page. Throws
// Error when the puzzle does not fit (see LayOut) or a PNG would be too large.
SheetFiles RenderSheet(const SheetContent& content, const SheetSettings& settings, SheetFormat format,
                       int dpi);

}  // namespace velmaro::sheet
