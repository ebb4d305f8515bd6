// The menu bar and the commands of the shell: exit, about, mode. Each caption marks its mnemonic with "&",
// on a letter of its own, so the caption shown stays the same text.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>

#include "ui/main_window/Glyphs.h"
#include "ui/main_window/Unit1.h"
#include "widgets/Dialogs.h"

namespace glyphs = velmaro::ui::glyphs;

namespace {

QAction* Item(QMenu* menu, const char* name, const QString& caption, const QIcon& icon = QIcon()) {
  QAction* action = menu->addAction(icon, caption);
  action->setObjectName(name);
  return action;
}

QAction* Submenu(QMenu* parent, const char* name, const QString& caption, const QIcon& icon = QIcon()) {
  QMenu* menu = parent->addMenu(icon, caption);
  menu->setObjectName(QString(name) + "Menu");
  menu->menuAction()->setObjectName(name);
  return menu->menuAction();
}

QAction* Separator(QMenu* menu, const char* name) {
  QAction* action = menu->addSeparator();
  action->setObjectName(name);
  return action;
}

QIcon Picture(const QImage& image) { return QIcon(QPixmap::fromImage(image)); }

}  // namespace

void TForm1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  const QIcon open = Picture(glyphs::OpenPicture());
  const QIcon save = Picture(glyphs::SavePicture());

  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  N1 = file->menuAction();
  N1->setObjectName("N1");
  N6 = Submenu(file, "N6", QStringLiteral("&Матрица"));
  N8 = Item(N6->menu(), "N8", QStringLiteral("&Открыть"), open);
  N5 = Item(N6->menu(), "N5", QStringLiteral("&Сохранить"), save);
  N7 = Submenu(file, "N7", QStringLiteral("&Изображение"));
  N4 = Item(N7->menu(), "N4", QStringLiteral("&Открыть"), open);
  N9 = Item(N7->menu(), "N9", QStringLiteral("&Сохранить"), save);
  N3 = Separator(file, "N3");
  N2 = Item(file, "N2", QStringLiteral("&Выход"), Picture(glyphs::ExitPicture()));

  QMenu* functions = bar->addMenu(QStringLiteral("Ф&ункции"));
  N10 = functions->menuAction();
  N10->setObjectName("N10");
  N12 = Item(functions, "N12", QStringLiteral("&Настройка"), Picture(glyphs::SettingsPicture()));
  N11 = Item(functions, "N11", QStringLiteral("Сделать &чёрно/белым"), Picture(glyphs::BlackWhitePicture()));
  N13 = Submenu(functions, "N13", QStringLiteral("&Приоритет"), Picture(glyphs::PriorityPicture()));
  N14 = Item(N13->menu(), "N14", QStringLiteral("&Нормальный"));
  N14->setCheckable(true);
  N15 = Item(N13->menu(), "N15", QStringLiteral("Ни&зкий"));
  N15->setCheckable(true);
  N15->setChecked(true);
  N18 = Separator(functions, "N18");
  N19 = Submenu(functions, "N19", QStringLiteral("&Режим"), Picture(glyphs::ModePicture()));
  N110 = Item(N19->menu(), "N110", QStringLiteral("&Матрица"));
  N110->setCheckable(true);
  N110->setChecked(true);
  N120 = Item(N19->menu(), "N120", QStringLiteral("&Классика"));
  N120->setCheckable(true);
  N120->setEnabled(false);
  N20 = Separator(functions, "N20");
  N21 = Item(functions, "N21", QStringLiteral("&Головоломка…"));
  N21->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  N22 = Item(functions, "N22", QStringLiteral("Из &картинки…"));

  QMenu* help = bar->addMenu(QStringLiteral("&Справка"));
  N16 = help->menuAction();
  N16->setObjectName("N16");
  N17 = Item(help, "N17", QStringLiteral("&О программе"), Picture(glyphs::AboutPicture()));

  // The desktop's usual keys; Qt shows each beside its item.
  N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  N9->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  N8->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  N5->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  N17->setShortcut(QKeySequence(Qt::Key_F1));
}

void TForm1::N17Click() { velmaro::ui::Dialogs().About(this); }

void TForm1::N110Click() {
  N120->setChecked(false);
  N110->setChecked(true);
  SetCommandEnabled(BitBtn2, true);
}
