// The main window's controls at their fixed places.
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "platform/widgets/Glyph.h"
#include "ui/main_window/Glyphs.h"
#include "ui/main_window/Unit1.h"

namespace {

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
  return Place(new QGroupBox(caption, parent), name, l, t, w, h);
}

QPushButton* GlyphButton(QWidget* parent, const char* name, const QString& caption, const QImage& glyph,
                         int top) {
  auto* button = Place(new QPushButton(caption, parent), name, 8, top, 89, 25);
  button->setIcon(velmaro::ui::IconFromGlyphStrip(velmaro::ui::GlyphStrip(glyph)));
  button->setIconSize(glyph.size());
  return button;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const QString& hint, int top) {
  auto* button = Place(new QToolButton(parent), name, 80, top, 15, 15);
  button->setToolTip(hint);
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

  // Created in tab order: GroupBox2, GroupBox5 with its buttons, GroupBox1, GroupBox3.
  GroupBox2 = Group(client, "GroupBox2", QStringLiteral("Оригинал"), 8, 8, 273, 225);
  Image1 = Place(new velmaro::ui::PictureBox(GroupBox2), "Image1", 8, 18, 256, 192);

  GroupBox5 = Group(client, "GroupBox5", QString(), 288, 128, 105, 105);
  BitBtn1 = GlyphButton(GroupBox5, "BitBtn1", QStringLiteral("Создать"), velmaro::ui::glyphs::CheckMark(), 8);
  BitBtn1->setDefault(true);
  BitBtn2 = GlyphButton(GroupBox5, "BitBtn2", QStringLiteral("Раскодить"),
                        velmaro::ui::glyphs::DoubleCheckMark(), 40);
  BitBtn3 = GlyphButton(GroupBox5, "BitBtn3", QStringLiteral("Стоп"), velmaro::ui::glyphs::RedCross(), 72);

  GroupBox1 = Group(client, "GroupBox1", QStringLiteral("Процесс"), 288, 8, 105, 41);
  ProgressBar1 = Place(new velmaro::ui::ProgressBar(GroupBox1), "ProgressBar1", 8, 16, 89, 17);

  GroupBox3 = Group(client, "GroupBox3", QStringLiteral("Копия"), 288, 56, 105, 65);
  Image3 = Place(new velmaro::ui::PictureBox(GroupBox3), "Image3", 8, 16, 56, 42);
  Image3->setToolTip(QStringLiteral("4:3"));
  SpeedButton1 = SmallButton(GroupBox3, "SpeedButton1", QStringLiteral("Показать готовую матрицу"), 10);
  SpeedButton3 = SmallButton(GroupBox3, "SpeedButton3", QStringLiteral("Загрузить копию"), 28);
  SpeedButton2 = SmallButton(GroupBox3, "SpeedButton2", QStringLiteral("Сохранить изображение"), 46);

  QWidget::setTabOrder(BitBtn1, BitBtn2);
  QWidget::setTabOrder(BitBtn2, BitBtn3);

  StatusBar1 = Place(new QStatusBar(client), "StatusBar1", 0, 246, 400, 19);
  StatusBar1->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(StatusBar1);
  statusPanel_->setObjectName("StatusPanel1");
  StatusBar1->addWidget(statusPanel_, 1);

  Image2 = Place(new velmaro::ui::PictureBox(client), "Image2", 176, 264, 41, 41);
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
