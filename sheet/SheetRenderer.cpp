/*
 * Checks a request, computes one layout and paints it through DrawSheetPage into files held in
 * memory. A PDF takes both pages in one file, while SVG and PNG give a file per page, the puzzle
 * before the solution. Failures leave as exceptions, so a caller never receives half a set of
 * files.
 */
#include "sheet/SheetRenderer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/Messages.h"

namespace velmaro::sheet {

namespace {

// At one byte a pixel, as the grayscale image below uses, this is 256 MiB for a page.
constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 28;

}  // namespace

SheetFiles RenderSheet(const SheetContent& content, const SheetSettings& settings, SheetFormat format,
                       int dpi) {
  // Checked for every format, though PDF and SVG then draw at resolutions of their own.
  if (dpi < kMinDpi || dpi > kMaxDpi) Throw(MessageId::kSheetDpi, {dpi, kMinDpi, kMaxDpi});
  const puzzle::Clues& clues = content.clues;
  // DrawSheetPage indexes the clues by width and height, so a mismatch has to stop here.
  if (clues.width < 1 || clues.height < 1 || clues.rows.size() != static_cast<std::size_t>(clues.height) ||
      clues.columns.size() != static_cast<std::size_t>(clues.width))
    Throw(MessageId::kSheetCluesSize);
  // The solution is painted by its own size, and a larger one would run out of the grid.
  if (content.solution &&
      (content.solution->width != clues.width || content.solution->height != clues.height))
    Throw(MessageId::kSheetSolutionSize);
  const SheetLayout layout = LayOut(content.clues, content.info, settings);
  SheetFiles result;
  result.notice = ShrinkNotice(layout, settings);
  const bool withSolution = content.solution.has_value();
  const QString title = QString::fromStdString(content.info.title);

  if (format == SheetFormat::kPdf) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter pdf(&buffer);
      constexpr int kPdfDpi = 1200;
      pdf.setResolution(kPdfDpi);
      // The paper size is given upright and the orientation turns it. The margins are zero because
      // the layout already contains them and counts from the page's corner.
      pdf.setPageLayout(QPageLayout(
          QPageSize(QSizeF(settings.page->widthMm, settings.page->heightMm), QPageSize::Millimeter),
          layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      pdf.setTitle(title);
      pdf.setCreator("Velmaro");
      QPainter painter(&pdf);
      DrawSheetPage(painter, kPdfDpi, layout, content, false);
      if (withSolution) {
        pdf.newPage();
        DrawSheetPage(painter, kPdfDpi, layout, content, true);
      }
      // Ended by hand, since the destructor could not report a failure.
      if (!painter.end()) Throw(MessageId::kSheetPdfNotWritten);
    }
    result.files.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return result;
  }

  // An SVG is measured in tenths of millimetres, so that its page is exactly the paper's size.
  if (format == SheetFormat::kSvg) dpi = 254;
  // For an SVG this is 10 units per millimetre, so a 210 mm side is 2100 units; at 300 dpi it is
  // 2480 pixels.
  const double pixelsPerMm = dpi / 25.4;
  const int width = static_cast<int>(std::lround(layout.pageWidth * pixelsPerMm));
  const int height = static_cast<int>(std::lround(layout.pageHeight * pixelsPerMm));
  // Widened before multiplying, so that the product cannot overflow an int, and tested before the
  // image is allocated.
  if (format == SheetFormat::kPng && static_cast<std::int64_t>(width) * height > kMaxPngPixels)
    Throw(MessageId::kSheetPngTooLarge, {width, height});
  for (const bool solutionPage : {false, true}) {
    if (solutionPage && !withSolution) break;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == SheetFormat::kSvg) {
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      // Together with the size this gives the page its physical measure, and it scales the fonts,
      // which are set in points.
      svg.setResolution(dpi);
      svg.setSize(QSize(width, height));
      svg.setViewBox(QRect(0, 0, width, height));
      svg.setTitle(
          solutionPage
              ? QString::fromStdString(
                    Message(MessageId::kSheetSvgSolutionTitle, {content.info.title}).In(settings.language))
              : title);
      QPainter painter(&svg);
      // An SVG has no background of its own.
      painter.fillRect(QRect(0, 0, width, height), Qt::white);
      DrawSheetPage(painter, dpi, layout, content, solutionPage);
      if (!painter.end()) Throw(MessageId::kSheetSvgNotWritten);
    } else {
      QImage image(width, height, QImage::Format_Grayscale8);
      if (image.isNull()) throw Error(texts::kOutOfMemory);
      // Set before painting, because the point-sized fonts follow the image's resolution; 300 dpi
      // is 11811 dots per metre.
      image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
      image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
      image.fill(Qt::white);
      {
        // The painter has to be finished with the image before it is written.
        QPainter painter(&image);
        DrawSheetPage(painter, dpi, layout, content, solutionPage);
      }
      QImageWriter writer(&buffer, "png");
      writer.setQuality(80);  // light compression: a page is mostly white, so it is small and quick
      if (!writer.write(image)) Throw(MessageId::kSheetPngNotWritten, {writer.errorString().toStdString()});
    }
    result.files.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return result;
}

}  // namespace velmaro::sheet
