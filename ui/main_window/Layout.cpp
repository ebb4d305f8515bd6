// The main window's controls at their fixed places.
#include "ui/main_window/Layout.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "ui/main_window/Glyphs.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/Glyph.h"

namespace {

using velmaro::ui::ControlPlace;
using velmaro::ui::MainWindowPlace;

// Hands back the same pointer with its own type, so making, placing and storing a control fit in
// one expression. The coordinates count from the parent, so the widget must already have been made
// with the parent its table row names: BitBtn1 at 8, 8 inside GroupBox5 at 288, 128 shows at 296,
// 136 of the client area.
template <class Widget>
Widget* Place(Widget* widget, const ControlPlace& place) {
  widget->setObjectName(place.name);
  widget->setGeometry(place.left, place.top, place.width, place.height);
  // A control without a hint has "" in the table, not null; the test reads the first character, so
  // a null hint must never be put there.
  if (*place.hint) widget->setToolTip(QString::fromUtf8(place.hint));
  return widget;
}

QGroupBox* Group(QWidget* parent, const ControlPlace& place) {
  return Place(new QGroupBox(QString::fromUtf8(place.caption), parent), place);
}

QPushButton* GlyphButton(QWidget* parent, const ControlPlace& place, const QImage& glyph) {
  auto* button = Place(new QPushButton(QString::fromUtf8(place.caption), parent), place);
  button->setIcon(velmaro::ui::IconFromGlyphStrip(velmaro::ui::GlyphStrip(glyph)));
  // The icon is drawn at the glyph's own size instead of the style's default, which could scale
  // it.
  button->setIconSize(glyph.size());
  return button;
}

QToolButton* SmallButton(QWidget* parent, const ControlPlace& place) {
  auto* button = Place(new QToolButton(parent), place);
  // Raised even without a picture, so that the user can find it.
  button->setAutoRaise(false);
  // Clicking or tabbing never moves the focus here, so a push button keeps it and Enter still
  // presses that one.
  button->setFocusPolicy(Qt::NoFocus);
  // Without caption or picture, a screen reader has only the hint to name it by.
  button->setAccessibleName(button->toolTip());
  return button;
}

// The parent owns the dialog. An empty suffix means that a typed name gets no extension added.
QFileDialog* FileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                        const QStringList& filters, const QString& suffix) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  // Like the design's dialogs: an open dialog takes a name that does not exist, a save dialog replaces
  // without asking.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, mode == QFileDialog::AcceptSave);
  // Hides the last parentheses of a filter, the patterns, which is why each filter text also names
  // its formats in words before them.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(suffix);
  return dialog;
}

}  // namespace

// Must run before BindHandlers, which connects to the buttons made here, and before any status
// text is set, since that goes to statusPanel_.
void MainWindow::BuildLayout() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  client->setFixedSize(400, 265);
  setCentralWidget(client);
  // The window takes exactly the size its contents ask for, the client area plus the menu bar, and
  // the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Created in tab order (the table's order).
  originalBox = Group(client, MainWindowPlace("GroupBox2"));
  workingPicture = Place(new velmaro::ui::PictureBox(originalBox), MainWindowPlace("Image1"));

  commandBox = Group(client, MainWindowPlace("GroupBox5"));
  createButton = GlyphButton(commandBox, MainWindowPlace("BitBtn1"), velmaro::ui::CheckMark());
  // Outside a dialog Qt gives this mark no key handling; keyPressEvent sends Enter here.
  createButton->setDefault(true);
  decodeButton = GlyphButton(commandBox, MainWindowPlace("BitBtn2"), velmaro::ui::glyphs::DoubleCheckMark());
  stopButton = GlyphButton(commandBox, MainWindowPlace("BitBtn3"), velmaro::ui::glyphs::RedCross());

  processBox = Group(client, MainWindowPlace("GroupBox1"));
  progressBar = Place(new velmaro::ui::ProgressBar(processBox), MainWindowPlace("ProgressBar1"));

  copyBox = Group(client, MainWindowPlace("GroupBox3"));
  copyPicture = Place(new velmaro::ui::PictureBox(copyBox), MainWindowPlace("Image3"));
  previewButton = SmallButton(copyBox, MainWindowPlace("SpeedButton1"));
  restoreCopyButton = SmallButton(copyBox, MainWindowPlace("SpeedButton3"));
  keepCopyButton = SmallButton(copyBox, MainWindowPlace("SpeedButton2"));

  QWidget::setTabOrder(createButton, decodeButton);
  QWidget::setTabOrder(decodeButton, stopButton);

  // A plain child of the client area, not the main window's own status bar, so the table places
  // it: top 246 plus height 19 ends at the client's 265.
  statusLine = Place(new QStatusBar(client), MainWindowPlace("StatusBar1"));
  statusLine->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(statusLine);
  statusPanel_->setObjectName("StatusPanel1");
  statusLine->addWidget(statusPanel_, 1);

  scratchPicture = Place(new velmaro::ui::PictureBox(client), MainWindowPlace("Image2"));
  // Hidden explicitly, so that showing the window does not show it as well.
  scratchPicture->hide();

  openPictureDialog.SetMaker([this] {
    return FileDialog(this, "OpenDialog1", QFileDialog::AcceptOpen,
                      {QStringLiteral("Изображения (Bmp, Jpg) (*.bmp *.jpg)")}, QString());
  });
  // The filter order counts: index 0 is bmp and 1 is jpg, and suffixes passed to ChooseFile are
  // matched by that index. The default suffix belongs to the first filter.
  savePictureDialog.SetMaker([this] {
    return FileDialog(
        this, "SaveDialog2", QFileDialog::AcceptSave,
        {QStringLiteral("Изображения (Bmp) (*.bmp)"), QStringLiteral("Изображения (Jpg) (*.jpg)")},
        QStringLiteral("bmp"));
  });
  openMatrixDialog.SetMaker([this] {
    return FileDialog(this, "OpenDialog2", QFileDialog::AcceptOpen,
                      {QStringLiteral("Текстовые документы (*.txt)")}, QString());
  });
  saveMatrixDialog.SetMaker([this] {
    return FileDialog(this, "SaveDialog1", QFileDialog::AcceptSave,
                      {QStringLiteral("Текстовые документы (*.txt)")}, QStringLiteral("txt"));
  });
}
