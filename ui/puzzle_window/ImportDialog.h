#pragma once
// "Из картинки…": a picture made into the puzzle window's grid at any size. The picture with a crop
// rectangle, the grid's size, mode, threshold and levels, and a live preview of the grid with its fill
// and verdict, worked out on a worker thread while the controls move. The pixel work is imaging's
// (GridImport.h), the same as `velmaro-cli grid`.
#include <QDialog>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/Bitmap.h"
#include "imaging/GridImport.h"
#include "puzzle/Grid.h"
#include "ui/puzzle_window/Analysis.h"
#include "ui/puzzle_window/Background.h"
#include "ui/puzzle_window/HelperHost.h"
#include "widgets/Dialogs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace velmaro::ui {

// The picture, scaled to fit, with the crop rectangle: dragged inside to move it, at an edge or a corner
// to resize it.
class CropView : public QWidget {
  Q_OBJECT
 public:
  explicit CropView(QWidget* parent = nullptr);
  void SetPicture(const Bitmap& picture);
  imaging::Area Crop() const { return crop_; }
  void SetCrop(imaging::Area crop);  // brought into the picture

 signals:
  void CropChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QRectF Shown() const;  // where the picture is drawn
  QPointF ToPicture(QPointF point) const;
  QImage image_;
  int width_ = 0, height_ = 0;
  imaging::Area crop_;
  int dragEdges_ = 0;  // bits: 1 left, 2 right, 4 top, 8 bottom; 15 moves the whole rectangle
  QPointF dragFrom_;
  imaging::Area dragStart_;
};

// The grid as it would come, black on white.
class GridPreview : public QWidget {
 public:
  explicit GridPreview(QWidget* parent = nullptr);
  void SetGrid(puzzle::Grid grid);
  const puzzle::Grid& Grid() const { return grid_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  puzzle::Grid grid_;
};

// What the dialog hands back: the grid, and each cell's grey with the threshold it was cut at (the repair's
// costs).
struct ImportedGrid {
  puzzle::Grid grid;
  std::vector<std::uint8_t> greys;
  int threshold = 127;
};

// Everything the dialog's settings make, as the worker works it out.
struct ImportPreview {
  ImportedGrid result;
  bool autoGood = false;
  Verdict verdict;
};
// The preview's work: cells, the threshold (auto or given), the grid and, unless `check` is off, its
// verdict. Throws what imaging throws for bad settings.
ImportPreview MakeImportPreview(const imaging::GreyPicture& picture, const imaging::ImportSettings& settings,
                                std::optional<int> threshold, const std::atomic<bool>* cancel,
                                bool check = true);

class ImportDialog : public QDialog {
  Q_OBJECT
 public:
  // `picture`: the working picture, or nothing (a file is then chosen in the dialog).
  ImportDialog(std::optional<Bitmap> picture, QWidget* parent = nullptr);
  ~ImportDialog() override;

  void SetPicture(const Bitmap& picture);
  bool HasPicture() const { return grey_ != nullptr; }
  void ChooseFile();
  // The settings as the controls hold them; nullopt threshold is "авто".
  imaging::ImportSettings Settings() const;
  std::optional<int> Threshold() const;
  // The grid of the settings, made now (what "Готово" hands back).
  ImportedGrid Result() const;
  bool Previewing() const { return previewing_; }

  CropView* crop = nullptr;
  QSpinBox *gridWidth = nullptr, *gridHeight = nullptr;
  QCheckBox* keepProportions = nullptr;
  QComboBox* mode = nullptr;
  QDoubleSpinBox* share = nullptr;
  QSlider* threshold = nullptr;
  QLabel* thresholdValue = nullptr;
  QCheckBox* autoThreshold = nullptr;
  QCheckBox* autoLevels = nullptr;
  QDoubleSpinBox* gamma = nullptr;
  GridPreview* preview = nullptr;
  QLabel *fillLabel = nullptr, *verdictLabel = nullptr, *gradeLabel = nullptr;
  QPushButton *fileButton = nullptr, *doneButton = nullptr, *cancelButton = nullptr;

 signals:
  void PreviewShown();  // the preview of the settings as they are is on screen

 private:
  void SettingsChanged();
  void FollowProportions(bool fromWidth);
  void ShowPreview(std::uint64_t version, const ImportPreview& preview);

  std::shared_ptr<const imaging::GreyPicture> grey_;
  LazyFileDialog fileDialog_;
  Background work_{this};
  std::uint64_t version_ = 0;
  std::uint64_t shownVersion_ = 0;
  ImportedGrid shown_;  // the preview's grid, of shownVersion_
  bool previewing_ = false;
  bool following_ = false;  // the other side is being set to follow the proportions
};

// Puts "Из картинки…" into the window's menu "Головоломка": the dialog, then its grid into the window as
// one edit.
class Importing : public QObject {
  Q_OBJECT
 public:
  explicit Importing(HelperHost& host);
  // Runs the dialog; true when its grid went into the window.
  bool Run();

  QAction* action = nullptr;

 private:
  HelperHost& window_;
};

}  // namespace velmaro::ui
