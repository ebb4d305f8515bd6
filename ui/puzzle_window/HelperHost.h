#pragma once
// What the puzzle window's helpers ("Из картинки…", "Сделать решаемой") ask of the window they serve,
// so that they need not know the window itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/Bitmap.h"
#include "puzzle/Grid.h"

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace velmaro::ui {

class GridView;
class PuzzleModel;

class HelperHost {
 public:
  // Owns the helpers' actions and parents their dialogs.
  virtual QWidget& Widget() = 0;
  virtual QMenu* PuzzleMenu() const = 0;
  virtual QMenu* CheckMenu() const = 0;
  virtual QMenu* ViewMenu() const = 0;
  virtual QToolBar* ToolBar() const = 0;
  // "Применить": new actions go before it, in the menu "Головоломка" and the tool bar.
  virtual QAction* ApplyAction() const = 0;
  // The side panel's column, for the helpers' widgets.
  virtual QVBoxLayout* SideColumn() const = 0;

  virtual PuzzleModel& Model() = 0;
  virtual GridView* View() const = 0;
  // After a helper changed the model.
  virtual void GridChanged() = 0;
  virtual void Undo() = 0;
  // Calls `edited` after every change of the grid, while `receiver` lives.
  virtual void OnGridEdited(QObject* receiver, std::function<void()> edited) = 0;

  // A grid made from a picture, as one edit, with each cell's grey and the threshold it was cut at.
  virtual void ImportGrid(puzzle::Grid grid, std::vector<std::uint8_t> greys, int threshold) = 0;
  // Those greys while the grid is the one they came with (cell edits aside), for the repair's costs;
  // empty after an undo of the import or another whole grid.
  virtual std::span<const std::uint8_t> CellGreys() const = 0;
  virtual int GreysThreshold() const = 0;
  // The main window's working picture, or nothing; and the threshold its matrix is made at.
  virtual std::optional<Bitmap> WorkingPicture() const = 0;
  virtual int PictureThreshold() const = 0;

 protected:
  ~HelperHost() = default;
};

}  // namespace velmaro::ui
