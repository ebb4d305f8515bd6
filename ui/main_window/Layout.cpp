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
#include "ui/main_window/Unit1.h"
#include "widgets/Glyph.h"

namespace {

using velmaro::ui::ControlPlace;
using velmaro::ui::MainWindowPlace;

template <class Widget>
Widget* Place(Widget* widget, const ControlPlace& place) {
  widget->setObjectName(place.name);
  widget->setGeometry(place.left, place.top, place.width, place.height);
  if (*place.hint) widget->setToolTip(QString::fromUtf8(place.hint));
  return widget;
}

QGroupBox* Group(QWidget* parent, const ControlPlace& place) {
  return Place(new QGroupBox(QString::fromUtf8(place.caption), parent), place);
}

QPushButton* GlyphButton(QWidget* parent, const ControlPlace& place, const QImage& glyph) {
  auto* button = Place(new QPushButton(QString::fromUtf8(place.caption), parent), place);
  button->setIcon(velmaro::ui::IconFromGlyphStrip(velmaro::ui::GlyphStrip(glyph)));
  button->setIconSize(glyph.size());
  return button;
}

QToolButton* SmallButton(QWidget* parent, const ControlPlace& place) {
  auto* button = Place(new QToolButton(parent), place);
  // Raised even without a picture, so that the user can find it.
  button->setAutoRaise(false);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QFileDialog* FileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                        const QStringList& filters, const QString& suffix) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  // Like the design's dialogs: an open dialog takes a name that does not exist, a save dialog replaces
  // without asking.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, mode == QFileDialog::AcceptSave);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(suffix);
  return dialog;
}

}  // namespace

void TForm1::BuildLayout() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  client->setFixedSize(400, 265);
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Created in tab order (the table's order).
  GroupBox2 = Group(client, MainWindowPlace("GroupBox2"));
  Image1 = Place(new velmaro::ui::PictureBox(GroupBox2), MainWindowPlace("Image1"));

  GroupBox5 = Group(client, MainWindowPlace("GroupBox5"));
  BitBtn1 = GlyphButton(GroupBox5, MainWindowPlace("BitBtn1"), velmaro::ui::CheckMark());
  BitBtn1->setDefault(true);
  BitBtn2 = GlyphButton(GroupBox5, MainWindowPlace("BitBtn2"), velmaro::ui::glyphs::DoubleCheckMark());
  BitBtn3 = GlyphButton(GroupBox5, MainWindowPlace("BitBtn3"), velmaro::ui::glyphs::RedCross());

  GroupBox1 = Group(client, MainWindowPlace("GroupBox1"));
  ProgressBar1 = Place(new velmaro::ui::ProgressBar(GroupBox1), MainWindowPlace("ProgressBar1"));

  GroupBox3 = Group(client, MainWindowPlace("GroupBox3"));
  Image3 = Place(new velmaro::ui::PictureBox(GroupBox3), MainWindowPlace("Image3"));
  SpeedButton1 = SmallButton(GroupBox3, MainWindowPlace("SpeedButton1"));
  SpeedButton3 = SmallButton(GroupBox3, MainWindowPlace("SpeedButton3"));
  SpeedButton2 = SmallButton(GroupBox3, MainWindowPlace("SpeedButton2"));

  QWidget::setTabOrder(BitBtn1, BitBtn2);
  QWidget::setTabOrder(BitBtn2, BitBtn3);

  StatusBar1 = Place(new QStatusBar(client), MainWindowPlace("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(StatusBar1);
  statusPanel_->setObjectName("StatusPanel1");
  StatusBar1->addWidget(statusPanel_, 1);

  Image2 = Place(new velmaro::ui::PictureBox(client), MainWindowPlace("Image2"));
  Image2->hide();

  OpenDialog1.SetMaker([this] {
    return FileDialog(this, "OpenDialog1", QFileDialog::AcceptOpen,
                      {QStringLiteral("Изображения (Bmp, Jpg) (*.bmp *.jpg)")}, QString());
  });
  SaveDialog2.SetMaker([this] {
    return FileDialog(
        this, "SaveDialog2", QFileDialog::AcceptSave,
        {QStringLiteral("Изображения (Bmp) (*.bmp)"), QStringLiteral("Изображения (Jpg) (*.jpg)")},
        QStringLiteral("bmp"));
  });
  OpenDialog2.SetMaker([this] {
    return FileDialog(this, "OpenDialog2", QFileDialog::AcceptOpen,
                      {QStringLiteral("Текстовые документы (*.txt)")}, QString());
  });
  SaveDialog1.SetMaker([this] {
    return FileDialog(this, "SaveDialog1", QFileDialog::AcceptSave,
                      {QStringLiteral("Текстовые документы (*.txt)")}, QStringLiteral("txt"));
  });
}
