#pragma once
// The preview's text box. A character of a 1-pixel font cannot be drawn legibly, so at the small zoom
// levels each character is drawn as a square cell instead: "0" (and blanks) light, every other digit
// dark, anything else grey, so that the matrix shows as its picture. Zooming in (Ctrl + wheel, Ctrl + "+",
// Ctrl + "-") grows the cells, then turns them into readable digits. The text stays editable throughout.
#include <QPlainTextEdit>

namespace velmaro::ui {

class MatrixView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MatrixView(QWidget* parent = nullptr);

  // Cell sides in device pixels of the picture levels, then font pixel sizes of the text levels.
  static constexpr int kCellSizes[] = {1, 2, 3, 4, 6};
  static constexpr int kFontSizes[] = {8, 11, 14, 18, 24, 32};
  static constexpr int kLevels = std::size(kCellSizes) + std::size(kFontSizes);

  void SetZoomLevel(int level);
  // The side of a cell in device pixels; 0 while the characters are drawn as text.
  int CellSize() const;
  // The largest picture level whose cells show the whole text in the box (the first one when none does).
  int FittingLevel();

  // The font of the picture levels, as the design gives it: the characters' own size is 1 pixel.
  static QFont DesignFont();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool Cells() const { return level_ < static_cast<int>(std::size(kCellSizes)); }
  qreal CellSide() const;  // in logical pixels
  int LongestLine();
  void AdjustCellScrollBars();
  void KeepCursorInCells();
  void PlaceCursor(QPoint at, bool keepAnchor);

  int level_ = 0;
  int longest_ = -1;  // the longest line's length, -1 when the text changed since
};

}  // namespace velmaro::ui
