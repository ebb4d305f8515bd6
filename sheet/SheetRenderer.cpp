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

#include "platform/Errors.h"

namespace velmaro::sheet {

namespace {

constexpr double kThinLineMm = 0.15;
constexpr double kThickLineMm = 0.5;
constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 28;

// Millimetres to device units.
struct Scale {
  double perMm;
  double operator()(double mm) const { return mm * perMm; }
};

QFont Font(double emMm, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(emMm * 72.0 / 25.4);
  font.setBold(bold);
  return font;
}

QString Number(int run) { return QString::number(run); }

void DrawLines(QPainter& painter, const Scale& mm, const SheetLayout& layout, int width, int height) {
  const double cell = layout.cell;
  const double left = mm(layout.gridLeft), top = mm(layout.gridTop);
  const double right = mm(layout.gridLeft + width * cell), bottom = mm(layout.gridTop + height * cell);
  // Lines never thinner than a device dot, so that a low-resolution picture still shows them all.
  auto pen = [&](double widthMm) {
    QPen p(Qt::black, std::max(1.0, mm(widthMm)));
    p.setCapStyle(Qt::SquareCap);
    return p;
  };
  painter.setPen(pen(kThinLineMm));
  for (int x = 1; x < width; ++x) {
    if (x % 5 == 0) continue;
    const double at = mm(layout.gridLeft + x * cell);
    painter.drawLine(QLineF(at, top, at, bottom));
  }
  for (int y = 1; y < height; ++y) {
    if (y % 5 == 0) continue;
    const double at = mm(layout.gridTop + y * cell);
    painter.drawLine(QLineF(left, at, right, at));
  }
  painter.setPen(pen(kThickLineMm));
  for (int x = 0; x <= width; x += 5) {
    const double at = mm(layout.gridLeft + x * cell);
    painter.drawLine(QLineF(at, top, at, bottom));
  }
  for (int y = 0; y <= height; y += 5) {
    const double at = mm(layout.gridTop + y * cell);
    painter.drawLine(QLineF(left, at, right, at));
  }
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

}  // namespace

void DrawSheetPage(QPainter& painter, double dpi, const SheetLayout& layout, const SheetContent& content,
                   bool solutionPage) {
  const Scale mm{dpi / 25.4};
  const puzzle::Clues& clues = content.clues;
  const double cell = layout.cell;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Qt::black);

  for (const TextLine& line : layout.header) {
    painter.setFont(Font(line.fontMm, line.bold));
    // A line longer than the page ends in "…" at the right margin.
    const double room = mm(layout.pageWidth - 10.0) - mm(layout.rowCluesLeft);
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(line.text), Qt::ElideRight,
                                                          static_cast<int>(room));
    painter.drawText(QPointF(mm(layout.rowCluesLeft), mm(line.baseline)), text);
  }
  if (solutionPage) {
    const double font = std::max(kMinClueMm, layout.clueFont);
    painter.setFont(Font(font, true));
    painter.drawText(QRectF(mm(layout.rowCluesLeft), mm(layout.columnCluesTop),
                            mm(layout.gridLeft - layout.rowCluesLeft), mm(font * 1.5)),
                     Qt::AlignLeft | Qt::AlignTop, "Solution");
  }

  // Cells first, so that the lines are drawn over them.
  const QBrush ink(Qt::black);
  auto cellRect = [&](int row, int column) {
    return QRectF(mm(layout.gridLeft + column * cell), mm(layout.gridTop + row * cell), mm(cell), mm(cell));
  };
  if (solutionPage && content.solution) {
    const puzzle::Grid& grid = *content.solution;
    painter.setPen(Qt::NoPen);
    for (int y = 0; y < grid.height; ++y) {
      for (int x = 0; x < grid.width; ++x) {
        if (grid.Filled(y, x)) painter.fillRect(cellRect(y, x), ink);
      }
    }
  } else {
    for (const puzzle::Given& given : content.givens) {
      if (given.row < 0 || given.row >= clues.height || given.column < 0 || given.column >= clues.width)
        continue;
      const QRectF r = cellRect(given.row, given.column);
      if (given.filled) {
        painter.fillRect(r, ink);
      } else {
        // A known empty cell: a dot in its middle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(r.center(), r.width() * 0.12, r.height() * 0.12);
        painter.setBrush(Qt::NoBrush);
      }
    }
  }

  // The clues, row by row and then column by column, so that the text of the page reads in that order.
  painter.setPen(Qt::black);
  painter.setFont(Font(layout.clueFont));
  for (int y = 0; y < clues.height; ++y) {
    const puzzle::Runs& runs = clues.rows[static_cast<std::size_t>(y)];
    double right = layout.gridLeft - 0.3 * cell;
    const double top = layout.gridTop + y * cell;
    if (runs.empty()) {
      painter.drawText(QRectF(mm(right - cell), mm(top), mm(cell), mm(cell)), Qt::AlignCenter, "0");
      continue;
    }
    // Laid out from the grid outwards, drawn from the left.
    std::vector<double> lefts(runs.size());
    for (std::size_t i = runs.size(); i-- > 0;) {
      right -= RunSlot(runs[i]) * cell;
      lefts[i] = right;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      painter.drawText(QRectF(mm(lefts[i]), mm(top), mm(RunSlot(runs[i]) * cell), mm(cell)), Qt::AlignCenter,
                       Number(runs[i]));
    }
  }
  for (int x = 0; x < clues.width; ++x) {
    const puzzle::Runs& runs = clues.columns[static_cast<std::size_t>(x)];
    const double left = layout.gridLeft + x * cell;
    const double bottom = layout.gridTop - 0.3 * cell;
    if (runs.empty()) {
      painter.drawText(QRectF(mm(left), mm(bottom - cell), mm(cell), mm(cell)), Qt::AlignCenter, "0");
      continue;
    }
    const double top = bottom - static_cast<double>(runs.size()) * cell;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const double font = ColumnNumberFont(cell, runs[i]);
      if (font != layout.clueFont) painter.setFont(Font(font));
      painter.drawText(QRectF(mm(left), mm(top + static_cast<double>(i) * cell), mm(cell), mm(cell)),
                       Qt::AlignCenter, Number(runs[i]));
      if (font != layout.clueFont) painter.setFont(Font(layout.clueFont));
    }
  }

  DrawLines(painter, mm, layout, clues.width, clues.height);
  painter.restore();
}

SheetFiles RenderSheet(const SheetContent& content, const SheetSettings& settings, SheetFormat format,
                       int dpi) {
  if (dpi < kMinDpi || dpi > kMaxDpi)
    throw Error("A resolution of " + std::to_string(dpi) + " dpi is not supported (" +
                std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi) + ")");
  const puzzle::Clues& clues = content.clues;
  if (clues.width < 1 || clues.height < 1 || clues.rows.size() != static_cast<std::size_t>(clues.height) ||
      clues.columns.size() != static_cast<std::size_t>(clues.width))
    throw Error("The sheet's clues do not match its size");
  if (content.solution &&
      (content.solution->width != clues.width || content.solution->height != clues.height))
    throw Error("The sheet's solution does not match its size");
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
      if (!painter.end()) throw Error("The PDF could not be written");
    }
    result.files.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return result;
  }

  // An SVG is measured in tenths of millimetres, so that its page is exactly the paper's size.
  if (format == SheetFormat::kSvg) dpi = 254;
  const double pixelsPerMm = dpi / 25.4;
  const int width = static_cast<int>(std::lround(layout.pageWidth * pixelsPerMm));
  const int height = static_cast<int>(std::lround(layout.pageHeight * pixelsPerMm));
  if (format == SheetFormat::kPng && static_cast<std::int64_t>(width) * height > kMaxPngPixels)
    throw Error("A PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is too large; a lower --dpi makes a smaller one");
  for (const bool solutionPage : {false, true}) {
    if (solutionPage && !withSolution) break;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == SheetFormat::kSvg) {
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setResolution(dpi);
      svg.setSize(QSize(width, height));
      svg.setViewBox(QRect(0, 0, width, height));
      svg.setTitle(solutionPage ? title + " (solution)" : title);
      QPainter painter(&svg);
      painter.fillRect(QRect(0, 0, width, height), Qt::white);
      DrawSheetPage(painter, dpi, layout, content, solutionPage);
      if (!painter.end()) throw Error("The SVG could not be written");
    } else {
      QImage image(width, height, QImage::Format_Grayscale8);
      if (image.isNull()) throw Error(texts::kOutOfMemory);
      image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
      image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        DrawSheetPage(painter, dpi, layout, content, solutionPage);
      }
      QImageWriter writer(&buffer, "png");
      writer.setQuality(80);  // light compression: a page is mostly white, so it is small and quick
      if (!writer.write(image))
        throw Error("The PNG could not be written: " + writer.errorString().toStdString());
    }
    result.files.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return result;
}

}  // namespace velmaro::sheet
