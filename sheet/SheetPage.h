#pragma once
// One page of a sheet drawn with QPainter: all a printer needs, on QtGui alone, so that the puzzle
// window can print without the file renderer's libraries.
#include <QPainter>

#include "sheet/Sheet.h"
#include "sheet/SheetLayout.h"

namespace velmaro::sheet {

// One page on a painter whose device has `dpi` dots per inch (the page's top left corner at the
// device's origin). `solutionPage` draws the solution's cells filled and says so under the header.
void DrawSheetPage(QPainter& painter, double dpi, const SheetLayout& layout, const SheetContent& content,
                   bool solutionPage);

}  // namespace velmaro::sheet
