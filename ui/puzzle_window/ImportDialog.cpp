/*
 * Turns a picture into a nonogram grid through a modal dialog. Changes to the controls lead to
 * SettingsChanged, which numbers the settings with version_ and hands copies of them to a worker.
 * The worker runs MakeImportPreview and delivers to ShowPreview, which drops a result whose number
 * is no longer current. CropView works in the picture's own pixels, so the crop does not depend on
 * the size of the widget. Importing opens the dialog and passes an accepted grid to the window in
 * one ImportGrid call.
 */
#include "ui/puzzle_window/ImportDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "files/PictureFiles.h"
#include "puzzle/AutoThreshold.h"
#include "ui/puzzle_window/WindowText.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::ui {

namespace {

QString U(const std::string& text) { return QString::fromStdString(text); }

// Within this many screen pixels of an edge, a press takes that edge.
constexpr double kEdgeGrip = 6.0;

// The picture as a Qt image, scaled down for the screen: the crop is chosen on it, the cells come from
// the picture itself.
QImage ScreenImage(const Bitmap& picture) {
  // The division rounds down, so the longer side ends below 1600 pixels: 4000 gives step 5 and 800
  // pixels, while 1599 gives step 1 and stays whole.
  const int step = std::max(1, std::max(picture.Width(), picture.Height()) / 800);
  // Rounded up so that a last, partial step still gets a pixel, yet x * step stays inside the
  // picture: width 1601 with step 2 gives 801 columns, the last reading pixel 1600.
  QImage image((picture.Width() + step - 1) / step, (picture.Height() + step - 1) / step,
               QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    // Format_RGB32 keeps one 32-bit QRgb per pixel, which is what lets a row be written through
    // this pointer.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const TColor c = picture.Pixel(x * step, y * step);
      line[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
  return image;
}

}  // namespace

CropView::CropView(QWidget* parent) : QWidget(parent) {
  setObjectName("ImportCrop");
  setMinimumSize(320, 240);
  setMouseTracking(true);
}

// The crop goes back to the whole picture without CropChanged; ImportDialog::SetPicture follows
// the proportions and starts the preview itself.
void CropView::SetPicture(const Bitmap& picture) {
  image_ = ScreenImage(picture);
  width_ = picture.Width();
  height_ = picture.Height();
  crop_ = {0, 0, static_cast<double>(width_), static_cast<double>(height_)};
  update();
}

// The size is limited first because the range of the position depends on it. A rectangle pushed
// over an edge keeps its size and stops there: in a picture 100 wide, x 90 with width 30 becomes x
// 70. CropChanged goes out even when the rectangle ends up the same.
void CropView::SetCrop(imaging::Area crop) {
  const double w = std::clamp(crop.width, 1.0, static_cast<double>(std::max(width_, 1)));
  const double h = std::clamp(crop.height, 1.0, static_cast<double>(std::max(height_, 1)));
  crop_ = {std::clamp(crop.x, 0.0, width_ - w), std::clamp(crop.y, 0.0, height_ - h), w, h};
  update();
  emit CropChanged();
}

// One scale for both axes keeps the picture's shape, and the rest of the widget is split evenly
// around it: a 400 by 200 picture in a 400 by 400 widget starts at y 100. Without a picture the
// rectangle is empty, which painting and pressing test for.
QRectF CropView::Shown() const {
  if (width_ == 0 || height_ == 0) return {};
  const double scale =
      std::min(width() / static_cast<double>(width_), height() / static_cast<double>(height_));
  const double w = width_ * scale, h = height_ * scale;
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// Divides by the shown size, so a picture must be set; the mouse handlers get here only after a
// press found Shown() non-empty. Points beside the picture give values outside it, and the callers
// do the limiting.
QPointF CropView::ToPicture(QPointF point) const {
  const QRectF shown = Shown();
  return {(point.x() - shown.left()) * width_ / shown.width(),
          (point.y() - shown.top()) * height_ / shown.height()};
}

void CropView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRectF shown = Shown();
  if (shown.isEmpty()) return;
  painter.drawImage(shown, image_);
  const double scale = shown.width() / width_;
  const QRectF box(shown.left() + crop_.x * scale, shown.top() + crop_.y * scale, crop_.width * scale,
                   crop_.height * scale);
  // What the crop leaves out is dimmed.
  QPainterPath outside;
  outside.addRect(shown);
  QPainterPath inside;
  inside.addRect(box);
  painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
  painter.setPen(QPen(QColor(255, 200, 0), 2));
  painter.drawRect(box);
}

// Edges are compared in screen pixels, so the grip is equally wide at any scale of the picture.
void CropView::mousePressEvent(QMouseEvent* event) {
  const QRectF shown = Shown();
  if (shown.isEmpty() || event->button() != Qt::LeftButton) return;
  const double scale = shown.width() / width_;
  const QPointF p = event->position();
  const double left = shown.left() + crop_.x * scale, top = shown.top() + crop_.y * scale;
  const double right = left + crop_.width * scale, bottom = top + crop_.height * scale;
  // The spans are widened by the grip so that a corner can be caught from slightly outside. Near
  // the top left corner both tests hold and the bits add up to 1 + 4 = 5, which moves two edges at
  // once.
  const bool across = p.y() > top - kEdgeGrip && p.y() < bottom + kEdgeGrip;
  const bool along = p.x() > left - kEdgeGrip && p.x() < right + kEdgeGrip;
  dragEdges_ = 0;
  if (across && std::abs(p.x() - left) < kEdgeGrip) dragEdges_ |= 1;
  if (across && std::abs(p.x() - right) < kEdgeGrip) dragEdges_ |= 2;
  if (along && std::abs(p.y() - top) < kEdgeGrip) dragEdges_ |= 4;
  if (along && std::abs(p.y() - bottom) < kEdgeGrip) dragEdges_ |= 8;
  // Only a press that took no edge moves the whole rectangle; a press farther outside leaves 0,
  // and the following moves do nothing.
  if (dragEdges_ == 0 && p.x() > left && p.x() < right && p.y() > top && p.y() < bottom) dragEdges_ = 15;
  // Moves are measured from the press and applied to the crop as it was then, not step by step. A
  // pointer that runs past the picture's edge and comes back therefore finds the rectangle under
  // it again.
  dragFrom_ = ToPicture(p);
  dragStart_ = crop_;
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragEdges_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF at = ToPicture(event->position());
  const double dx = at.x() - dragFrom_.x(), dy = at.y() - dragFrom_.y();
  imaging::Area a = dragStart_;
  if (dragEdges_ == 15) {
    a.x += dx;
    a.y += dy;
  } else {
    // Each dragged edge is limited against the opposite one, leaving at least one pixel between
    // them. With a crop from 20 to 60, moving the left edge by 50 stops it at 59, not 70. Leaving
    // this to SetCrop would shift the rectangle instead of stopping the edge.
    double x0 = a.x, y0 = a.y, x1 = a.x + a.width, y1 = a.y + a.height;
    if (dragEdges_ & 1) x0 = std::clamp(x0 + dx, 0.0, x1 - 1);
    if (dragEdges_ & 2) x1 = std::clamp(x1 + dx, x0 + 1, static_cast<double>(width_));
    if (dragEdges_ & 4) y0 = std::clamp(y0 + dy, 0.0, y1 - 1);
    if (dragEdges_ & 8) y1 = std::clamp(y1 + dy, y0 + 1, static_cast<double>(height_));
    a = {x0, y0, x1 - x0, y1 - y0};
  }
  // A whole rectangle moved too far is brought back here. Each call emits CropChanged, so the
  // preview follows while the mouse is still dragging.
  SetCrop(a);
}

void CropView::mouseReleaseEvent(QMouseEvent*) { dragEdges_ = 0; }

GridPreview::GridPreview(QWidget* parent) : QWidget(parent) {
  setObjectName("ImportPreview");
  setMinimumSize(240, 240);
}

void GridPreview::SetGrid(puzzle::Grid grid) {
  grid_ = std::move(grid);
  update();
}

void GridPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // An empty grid leaves just the background, and the scale below would divide by zero.
  if (grid_.width == 0 || grid_.height == 0) return;
  // One image pixel per cell, enlarged by drawImage; no smoothing hint is set, so the cells keep
  // hard edges.
  QImage image(grid_.width, grid_.height, QImage::Format_Grayscale8);
  for (int y = 0; y < grid_.height; ++y)
    for (int x = 0; x < grid_.width; ++x) image.scanLine(y)[x] = grid_.Filled(y, x) ? 0 : 255;
  const double scale =
      std::min(width() / static_cast<double>(grid_.width), height() / static_cast<double>(grid_.height));
  const QRectF target((width() - grid_.width * scale) / 2, (height() - grid_.height * scale) / 2,
                      grid_.width * scale, grid_.height * scale);
  painter.drawImage(target, image);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(target);
}

// Touches no widget, so both the worker and Result() can call it. `cancel` may be null, as
// Result() passes it.
ImportPreview MakeImportPreview(const imaging::GreyPicture& picture, const imaging::ImportSettings& settings,
                                std::optional<int> threshold, const std::atomic<bool>* cancel, bool check) {
  const imaging::CellGreys cells = imaging::ImportCells(picture, settings);
  ImportPreview preview;
  // A given threshold leaves autoGood false: the flag tells only about an automatic choice.
  if (threshold) {
    preview.result.threshold = *threshold;
  } else {
    puzzle::AutoThresholdOptions options;
    options.cancel = cancel;
    const puzzle::AutoThreshold chosen = puzzle::ChooseThreshold(cells, options);
    preview.result.threshold = chosen.threshold;
    preview.autoGood = chosen.good;
  }
  preview.result.grid = puzzle::GridAt(cells, preview.result.threshold);
  preview.result.greys.resize(cells.mean.size());
  // The grid above was cut from the means themselves; these bytes are rounded copies handed on
  // with it, 126.6 becoming 127.
  for (std::size_t i = 0; i < cells.mean.size(); ++i)
    preview.result.greys[i] = static_cast<std::uint8_t>(std::lround(cells.mean[i]));
  // Without the check, or once cancelled, the verdict keeps its default value, so such a preview
  // must not be shown as a judged grid.
  if (check && !(cancel && cancel->load())) preview.verdict = CheckGrid(preview.result.grid, cancel);
  return preview;
}

ImportDialog::ImportDialog(std::optional<Bitmap> picture, QWidget* parent) : QDialog(parent) {
  setObjectName("ImportDialog");
  setWindowTitle(WindowText(MessageId::kImportTitle));
  crop = new CropView(this);
  preview = new GridPreview(this);

  gridWidth = new QSpinBox(this);
  gridWidth->setObjectName("ImportWidth");
  gridHeight = new QSpinBox(this);
  gridHeight->setObjectName("ImportHeight");
  for (QSpinBox* side : {gridWidth, gridHeight}) {
    side->setRange(1, imaging::kMaxGridSide);
    side->setValue(30);
  }
  keepProportions = new QCheckBox(WindowText(MessageId::kKeepProportions), this);
  keepProportions->setChecked(true);
  mode = new QComboBox(this);
  // The order matters: index 1 is read as the line mode in Settings() and enables `share`.
  mode->addItems({WindowText(MessageId::kByBrightness), WindowText(MessageId::kByLines)});
  share = new QDoubleSpinBox(this);
  share->setRange(0.01, 1.0);
  share->setSingleStep(0.05);
  share->setValue(imaging::kDefaultLineShare);
  share->setEnabled(false);
  threshold = new QSlider(Qt::Horizontal, this);
  threshold->setObjectName("ImportThreshold");
  // The range comes before the value: a slider starts with 0 to 99 and would cut 127 down to 99.
  threshold->setRange(1, 255);
  threshold->setValue(127);
  thresholdValue = new QLabel(QStringLiteral("127"), this);
  autoThreshold = new QCheckBox(WindowText(MessageId::kAutoThreshold), this);
  autoLevels = new QCheckBox(WindowText(MessageId::kAutoLevels), this);
  gamma = new QDoubleSpinBox(this);
  gamma->setRange(imaging::kMinGamma, imaging::kMaxGamma);
  gamma->setSingleStep(0.1);
  gamma->setValue(1.0);
  fillLabel = new QLabel(this);
  verdictLabel = new QLabel(this);
  verdictLabel->setObjectName("ImportVerdict");
  verdictLabel->setWordWrap(true);
  gradeLabel = new QLabel(this);
  gradeLabel->setWordWrap(true);
  fileButton = new QPushButton(WindowText(MessageId::kFileButton), this);
  doneButton = new QPushButton(WindowText(MessageId::kDoneButton), this);
  doneButton->setObjectName("ImportDone");
  doneButton->setDefault(true);
  cancelButton = new QPushButton(WindowText(MessageId::kCancelButton), this);

  auto* form = new QFormLayout;
  auto* size = new QHBoxLayout;
  size->addWidget(gridWidth);
  size->addWidget(new QLabel(QStringLiteral("×"), this));
  size->addWidget(gridHeight);
  form->addRow(WindowText(MessageId::kGridSizeField), size);
  form->addRow(QString(), keepProportions);
  form->addRow(WindowText(MessageId::kModeField), mode);
  form->addRow(WindowText(MessageId::kLineShareField), share);
  auto* cut = new QHBoxLayout;
  cut->addWidget(threshold, 1);
  cut->addWidget(thresholdValue);
  cut->addWidget(autoThreshold);
  form->addRow(WindowText(MessageId::kThresholdField), cut);
  form->addRow(QString(), autoLevels);
  form->addRow(WindowText(MessageId::kGammaField), gamma);
  auto* side = new QVBoxLayout;
  side->addWidget(fileButton, 0, Qt::AlignLeft);
  side->addLayout(form);
  side->addWidget(preview, 1);
  side->addWidget(fillLabel);
  side->addWidget(verdictLabel);
  side->addWidget(gradeLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(doneButton);
  buttons->addWidget(cancelButton);
  side->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(crop, 3);
  layout->addLayout(side, 2);
  resize(980, 640);

  fileDialog_.SetMaker([this] {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName("ImportFileDialog");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({WindowText(MessageId::kPicturesFilter), WindowText(MessageId::kAllFilesFilter)});
    return dialog;
  });

  // Connected after the controls have their first values, so filling them starts no previews. The
  // guard is there because Qt does not support exceptions leaving a slot.
  const auto changed = [this] { RunGuarded([this] { SettingsChanged(); }); };
  // The other side is set before the preview starts, so one change of the width makes one preview,
  // with both sides already final.
  connect(gridWidth, &QSpinBox::valueChanged, this, [this, changed] {
    FollowProportions(true);
    changed();
  });
  connect(gridHeight, &QSpinBox::valueChanged, this, [this, changed] {
    FollowProportions(false);
    changed();
  });
  connect(crop, &CropView::CropChanged, this, [this, changed] {
    FollowProportions(true);
    changed();
  });
  // Switching it on recomputes the height from the width; switching it off leaves both sides as
  // they are.
  connect(keepProportions, &QCheckBox::toggled, this, [this, changed] {
    FollowProportions(true);
    changed();
  });
  connect(mode, &QComboBox::currentIndexChanged, this, [this, changed] {
    share->setEnabled(mode->currentIndex() == 1);
    changed();
  });
  connect(threshold, &QSlider::valueChanged, this, [this, changed] {
    thresholdValue->setText(QString::number(threshold->value()));
    changed();
  });
  connect(autoThreshold, &QCheckBox::toggled, this, [this, changed] {
    threshold->setEnabled(!autoThreshold->isChecked());
    changed();
  });
  connect(share, &QDoubleSpinBox::valueChanged, this, changed);
  connect(autoLevels, &QCheckBox::toggled, this, changed);
  connect(gamma, &QDoubleSpinBox::valueChanged, this, changed);
  BindCall(fileButton, &QPushButton::clicked, this, [this] { ChooseFile(); });
  BindCall(doneButton, &QPushButton::clicked, this, [this] {
    if (HasPicture()) accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Without a usable picture, SettingsChanged disables the done button and asks for one.
  if (picture && !picture->IsEmpty())
    SetPicture(*picture);
  else
    SettingsChanged();
}

// A preview still being made ends on its own, delivering nothing.
ImportDialog::~ImportDialog() = default;

// The order matters: FollowProportions and SettingsChanged do nothing useful until grey_ is set,
// and the proportions are those of the new crop. A worker still on the previous picture holds its
// own shared pointer, so replacing grey_ does not pull the pixels from under it.
void ImportDialog::SetPicture(const Bitmap& picture) {
  grey_ = std::make_shared<const imaging::GreyPicture>(imaging::GreyOf(picture));
  crop->SetPicture(picture);
  FollowProportions(true);
  SettingsChanged();
}

void ImportDialog::ChooseFile() {
  const std::optional<FileChoice> choice = Dialogs().RunFileDialog(*fileDialog_);
  // A cancelled choice keeps the current picture and its preview.
  if (!choice) return;
  // Read by content, as the command line reads pictures: PNG, GIF, WebP and TIFF too.
  SetPicture(OpenPictureByContent(choice->path.toStdString()));
}

// Sets one side from the other by the crop's shape: a 400 by 300 crop with width 30 gives 22.5,
// rounded to 23. A very flat crop still gets one row, since the result is held between 1 and
// kMaxGridSide.
void ImportDialog::FollowProportions(bool fromWidth) {
  if (following_ || !keepProportions->isChecked() || !HasPicture()) return;
  const imaging::Area area = crop->Crop();
  // setValue emits valueChanged at once, and its handler would come back here for the other side.
  // In the example above, height 23 would give 30.67 and turn the user's 30 into 31. The flag also
  // keeps that inner signal from starting a preview.
  following_ = true;
  if (fromWidth) {
    gridHeight->setValue(
        std::clamp(static_cast<int>(std::lround(gridWidth->value() * area.height / area.width)), 1,
                   imaging::kMaxGridSide));
  } else {
    gridWidth->setValue(
        std::clamp(static_cast<int>(std::lround(gridHeight->value() * area.width / area.height)), 1,
                   imaging::kMaxGridSide));
  }
  following_ = false;
}

// Reads widgets, so it belongs on the interface thread; SettingsChanged takes this copy before the
// worker starts.
imaging::ImportSettings ImportDialog::Settings() const {
  imaging::ImportSettings settings;
  settings.width = gridWidth->value();
  settings.height = gridHeight->value();
  settings.area = crop->Crop();
  settings.levels = {autoLevels->isChecked(), gamma->value()};
  settings.mode = mode->currentIndex() == 1 ? imaging::GridMode::kLines : imaging::GridMode::kGrey;
  settings.share = share->value();
  return settings;
}

std::optional<int> ImportDialog::Threshold() const {
  if (autoThreshold->isChecked()) return std::nullopt;
  return threshold->value();
}

ImportedGrid ImportDialog::Result() const {
  if (!grey_) return {};
  // The preview on screen is that of the settings as they are: its threshold "авто" is chosen already.
  if (shownVersion_ == version_) return shown_;
  // Accepted before the current preview arrived: the work is done here on the calling thread, an
  // automatic threshold included. The verdict is left out because ImportedGrid has no place for
  // it.
  return MakeImportPreview(*grey_, Settings(), Threshold(), nullptr, false).result;
}

void ImportDialog::SettingsChanged() {
  // The handler that set the other side calls this again once both sides are final.
  if (following_) return;
  // From here on an earlier preview counts as outdated, both for ShowPreview and for Result().
  const std::uint64_t version = ++version_;
  doneButton->setEnabled(HasPicture());
  if (!HasPicture()) {
    verdictLabel->setText(WindowText(MessageId::kChoosePicture));
    return;
  }
  previewing_ = true;
  verdictLabel->setText(WindowText(MessageId::kChecking));
  // Everything the worker reads is captured by value, so the controls may change while it runs.
  // `this` is used only inside the delivered functions, which touch widgets and so have to run on
  // the interface thread.
  work_.Start([this, version, grey = grey_, settings = Settings(), cut = Threshold()](
                  const std::atomic<bool>& cancel, const Background::Deliver& deliver) {
    try {
      ImportPreview result = MakeImportPreview(*grey, settings, cut, &cancel);
      // A cancelled run may have skipped its verdict, so its result is dropped.
      if (cancel) return;
      deliver([this, version, result = std::move(result)] { ShowPreview(version, result); });
    } catch (...) {
      if (cancel) return;
      // The exception is carried over as a pointer and rethrown on delivery, inside the guard.
      // shownVersion_ stays behind, so Result() would compute the grid again instead of handing
      // back an older one.
      deliver([this, error = std::current_exception()] {
        previewing_ = false;
        RunGuarded([&] { std::rethrow_exception(error); });
      });
    }
  });
}

void ImportDialog::ShowPreview(std::uint64_t version, const ImportPreview& result) {
  // The settings may change after a result was sent but before it arrives. previewing_ is left
  // alone then, as it speaks for the newer settings.
  if (version != version_) return;
  previewing_ = false;
  // Set together with shown_: Result() hands back shown_ on the strength of this number alone.
  shownVersion_ = version;
  shown_ = result.result;
  preview->SetGrid(result.result.grid);
  // Just the label shows the chosen threshold; moving the slider would emit valueChanged and start
  // another preview.
  if (autoThreshold->isChecked()) thresholdValue->setText(QString::number(result.result.threshold));
  fillLabel->setText(
      WindowText(MessageId::kImportFilled,
                 {QString::number(100.0 * result.result.grid.FilledShare(), 'f', 1).toStdString()}));
  verdictLabel->setText(U(VerdictText(result.verdict)));
  // The grade and the quality warnings first, then what the solver had to do.
  const std::string quality = QualityText(result.verdict);
  const std::string difficulty = DifficultyText(result.verdict);
  gradeLabel->setText(U(quality + difficulty));
  // Emitted last, when the grid and all the labels already agree with the settings.
  emit PreviewShown();
}

// This object and its action are children of the host's widget and are deleted with it. The host
// is kept by reference and must outlive them.
Importing::Importing(HelperHost& host) : QObject(&host.Widget()), window_(host) {
  setObjectName("Importing");
  action = new QAction(WindowText(MessageId::kImportAction), &host.Widget());
  action->setObjectName("ImportPicture");
  host.PuzzleMenu()->insertAction(host.ApplyAction(), action);
  BindCall(action, &QAction::triggered, this, [this] { Run(); });
}

bool Importing::Run() {
  ImportDialog dialog(window_.WorkingPicture(), &window_.Widget());
  // A dismissed dialog leaves the window's grid untouched.
  if (Dialogs().ExecModal(dialog) != QDialog::Accepted || !dialog.HasPicture()) return false;
  // Taken while the dialog still lives: it is a local object and goes away when Run returns.
  ImportedGrid result = dialog.Result();
  window_.ImportGrid(std::move(result.grid), std::move(result.greys), result.threshold);
  return true;
}

}  // namespace velmaro::ui
