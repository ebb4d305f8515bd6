#include "widgets/PictureBox.h"

#include <QPainter>
#include <array>
#include <vector>

namespace velmaro::ui {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  pending_.setSingleShot(true);
  connect(&pending_, &QTimer::timeout, this, &PictureBox::QueueUpdate);
}

void PictureBox::QueueUpdate() {
  updateQueued_ = true;
  update();
}

bool PictureBox::ShowsPicture() const {
  const Bitmap* bitmap = picture_.Peek();
  return bitmap && !bitmap->IsEmpty();
}

void PictureBox::UpdateOpacity() {
  // A picture covers the whole box: then nothing behind it needs painting first, which halves a redraw.
  setAttribute(Qt::WA_OpaquePaintEvent, ShowsPicture());
}

void PictureBox::Changed() {
  UpdateOpacity();
  // A hidden box gets its paint when it is shown; a queued one paints the latest pixels anyway.
  if (!isVisible() || updateQueued_ || pending_.isActive()) return;
  const qint64 since = sinceRepaint_.isValid() ? sinceRepaint_.elapsed() : kRedrawIntervalMs;
  if (since >= kRedrawIntervalMs)
    QueueUpdate();
  else
    pending_.start(static_cast<int>(kRedrawIntervalMs - since));
}

void PictureBox::RedrawNow() {
  UpdateOpacity();
  pending_.stop();
  repaint();
}

void PictureBox::paintEvent(QPaintEvent*) {
  updateQueued_ = false;
  sinceRepaint_.restart();
  ++paints_;
  const Bitmap* bitmap = picture_.Peek();
  if (!ShowsPicture() || width() <= 0 || height() <= 0) {
    // An empty slot leaves the group's background showing; emptied without Changed(), it paints that itself.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
      QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
      UpdateOpacity();
    }
    return;
  }
  // One sample per device pixel: on a scaled screen a logical pixel covers several of them.
  const qreal ratio = devicePixelRatioF();
  const QSize device = (QSizeF(size()) * ratio).toSize();
  if (frame_.size() != device) frame_ = QImage(device, QImage::Format_RGB32);
  Sample(*bitmap, frame_);
  frame_.setDevicePixelRatio(ratio);
  QPainter(this).drawImage(QRectF(rect()), frame_);
}

void PictureBox::Sample(const Bitmap& bitmap, QImage& frame) {
  const int w = frame.width(), h = frame.height();
  const std::int64_t W = bitmap.Width(), H = bitmap.Height();
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
  std::vector<int> columns(static_cast<std::size_t>(w));
  for (int dx = 0; dx < w; ++dx) columns[dx] = static_cast<int>(((2 * dx + 1) * W) / (2 * w));

  const PixelFormat format = bitmap.Format();
  std::array<QRgb, 256> palette{};
  if (HasColorTable(format)) {
    const auto& table = bitmap.ColorTable();
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const TColor c = i < table.size() ? table[i] : kBlack;
      palette[i] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
  const bool plain32 = format == PixelFormat::pf32bit && bitmap.Masks() == ChannelMasks::Default32();

  const int bytesPerPixel = BitsPerPixel(format) / 8;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(w));
  for (int dx = 0; dx < w; ++dx) offsets[dx] = static_cast<std::size_t>(bytesPerPixel) * columns[dx];
  auto sourceRow = [&](int dy) { return static_cast<int>(((2 * dy + 1) * H) / (2 * h)); };
  for (int dy = 0; dy < h; ++dy) {
    const int sy = sourceRow(dy);
    const std::uint8_t* row = bitmap.ScanLine(sy);
    // In a wide picture every sample is a cache miss: ask for the next row's samples along with this row's.
    const std::uint8_t* next = bitmap.ScanLine(sourceRow(std::min(dy + 1, h - 1)));
    auto* out = reinterpret_cast<QRgb*>(frame.scanLine(dy));
    switch (format) {
      case PixelFormat::pf24bit:
        for (int dx = 0; dx < w; ++dx) {
          __builtin_prefetch(next + offsets[dx]);
          const std::uint8_t* p = row + offsets[dx];
          out[dx] = 0xFF000000u | (QRgb{p[2]} << 16) | (QRgb{p[1]} << 8) | p[0];
        }
        break;
      case PixelFormat::pf8bit:
        for (int dx = 0; dx < w; ++dx) out[dx] = palette[row[columns[dx]]];
        break;
      case PixelFormat::pf4bit:
        for (int dx = 0; dx < w; ++dx) {
          const int x = columns[dx];
          out[dx] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        }
        break;
      case PixelFormat::pf1bit:
        for (int dx = 0; dx < w; ++dx) {
          const int x = columns[dx];
          out[dx] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
      default:
        if (plain32) {
          for (int dx = 0; dx < w; ++dx) {
            __builtin_prefetch(next + offsets[dx]);
            const std::uint8_t* p = row + offsets[dx];
            out[dx] = 0xFF000000u | (QRgb{p[2]} << 16) | (QRgb{p[1]} << 8) | p[0];
          }
        } else {
          for (int dx = 0; dx < w; ++dx) {
            const TColor c = bitmap.Pixel(columns[dx], sy);
            out[dx] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
          }
        }
        break;
    }
  }
}

}  // namespace velmaro::ui
