#pragma once
// The grid as printed nonograms show it, with its clues, zoom and scrolling; the mouse edits the model.
// Only the cells on screen are drawn, so a photo's matrix scrolls as easily as a small puzzle.
#include <QAbstractScrollArea>
#include <QFont>
#include <QStringList>
#include <optional>
#include <vector>

#include "puzzle/Check.h"
#include "ui/puzzle_window/PuzzleModel.h"
#include "ui/puzzle_window/SolveModel.h"

namespace velmaro::ui {

class GridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  GridView(PuzzleModel& model, QWidget* parent = nullptr);

  static constexpr double kMinCell = 0.02;
  static constexpr double kMaxCell = 64.0;
  // Clue numbers smaller than this are not drawn beside their lines: the clues of the lines under the
  // pointer show in a band above the grid instead.
  static constexpr int kMinClueFontPx = 8;
  // The least room between two numbers side by side.
  static constexpr int kMinClueGapPx = 2;

  double CellSize() const { return cell_; }
  // Keeps the point `anchor` of the viewport over the same place of the grid.
  void SetCellSize(double size, std::optional<QPointF> anchor = std::nullopt);
  void ZoomIn();
  void ZoomOut();
  void FitToWindow();

  void SetShowSecond(bool on);
  // Cells drawn as a fix would set them, without changing the model.
  void SetPreview(std::vector<puzzle::Given> cells);
  // A tint over each cell, row by row (0: none, up to 255), as the map of changes draws; empty for none.
  void SetShading(std::vector<std::uint8_t> shade);
  // After the model's cells or size changed from outside the view.
  void ModelChanged();
  // Solving: the player's cells are drawn and the mouse plays them; nothing when the maker's grid.
  void SetSolving(SolveModel* solve);
  SolveModel* Solving() const { return solve_; }
  // The player's cells a check found wrong, and a hint shown before it is applied.
  void SetWrong(std::vector<int> cells);
  void SetHint(std::optional<SolveModel::Hint> hint);
  // Whether the clues are drawn beside the grid at this zoom, and whether all of them are.
  bool CluesBeside() const { return metrics_.beside; }
  bool AllCluesShown() const { return metrics_.beside && !metrics_.clipped; }
  // The band's two lines: the clues of the row and of the column under the pointer (empty without it).
  QStringList HoveredClues() const;

  // The cell under a point of the viewport, as (row, column).
  std::optional<std::pair<int, int>> CellAt(QPoint point) const;
  // The centre of a cell in viewport coordinates.
  QPoint CellCentre(int row, int column) const;
  // Draws the viewport's area; what paintEvent does.
  void PaintArea(QPainter& painter, const QRect& area);

 signals:
  void Edited();                      // the mouse changed cells
  void Played();                      // the mouse changed the player's cells
  void Hovered(int row, int column);  // -1, -1 outside the grid
  void CellSizeChanged(double cell);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Metrics {
    int left = 0, top = 0;  // clue margins, the band included
    int band = 0;           // the band of the hovered lines' clues, at the top
    bool beside = false;    // the clues are drawn beside the grid
    bool clipped = false;   // ... but some do not fit their margins
    int digitWidth = 0, gap = 0, lineHeight = 0;
    QFont font;
  };
  Metrics MetricsFor(double cell) const;
  void UpdateScrollBars(std::optional<QPoint> keep = std::nullopt);
  QPointF Origin() const;  // viewport position of the grid's top-left corner
  bool CellValue(int row, int column) const;
  void PaintCells(QPainter& painter, const QRect& area, int r0, int r1, int c0, int c1);
  void PaintPlayer(QPainter& painter, int r0, int r1, int c0, int c1);
  void PaintSampled(QPainter& painter, const QRect& area);
  void PaintClues(QPainter& painter, const QRect& area, int r0, int r1, int c0, int c1);
  void PaintBand(QPainter& painter);
  void PaintStroke(int row, int column);
  void UpdateCell(int row, int column);
  void SetHovered(int row, int column);
  bool viewportEvent(QEvent* event) override;

  PuzzleModel& model_;
  double cell_ = 16.0;
  Metrics metrics_;
  bool showSecond_ = false;
  std::vector<puzzle::Given> preview_;
  std::vector<std::uint8_t> shade_;
  // The stroke under way: its first cell, the line it keeps to once it moves, and its last cell.
  struct Drag {
    int row = 0, column = 0;
    enum class Axis { kNone, kRow, kColumn } axis = Axis::kNone;
    int lastRow = 0, lastColumn = 0;
    Qt::MouseButton button = Qt::LeftButton;
  };
  std::optional<Drag> drag_;
  int hoverRow_ = -1, hoverColumn_ = -1;
  SolveModel* solve_ = nullptr;
  std::vector<int> wrong_;
  std::optional<SolveModel::Hint> hint_;
};

}  // namespace velmaro::ui
