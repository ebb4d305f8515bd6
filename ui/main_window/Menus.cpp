// The menu bar and the commands of the shell: exit, about, mode. Each caption marks its mnemonic with "&",
// on a letter of its own, so the caption shown stays the same text.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>

#include "ui/main_window/Glyphs.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/Dialogs.h"

namespace glyphs = velmaro::ui::glyphs;

namespace {

// The menu owns the action, so the pointers kept in the window's fields must not be deleted.
QAction* Item(QMenu* menu, const char* name, const QString& caption, const QIcon& icon = QIcon()) {
  QAction* action = menu->addAction(icon, caption);
  action->setObjectName(name);
  return action;
}

// Returns the submenu's action, and callers reach the menu itself through menu(). The two objects
// get different names, "N6Menu" and "N6" for instance, so a lookup by name finds the one meant.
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

// Goes through a pixmap, which Qt allows only once the application object exists, so the menus
// cannot be built earlier.
QIcon Picture(const QImage& image) { return QIcon(QPixmap::fromImage(image)); }

}  // namespace

// Items appear in the order they are added, so moving a line moves the item on screen. Has to run
// before BindHandlers and initialize, which use the actions made here.
void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  // Made once and shared by the matrix and the picture items.
  const QIcon open = Picture(glyphs::OpenPicture());
  const QIcon save = Picture(glyphs::SavePicture());

  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  fileMenuAction = file->menuAction();
  fileMenuAction->setObjectName("N1");
  matrixMenuAction = Submenu(file, "N6", QStringLiteral("&Матрица"));
  openMatrixAction = Item(matrixMenuAction->menu(), "N8", QStringLiteral("&Открыть"), open);
  saveMatrixAction = Item(matrixMenuAction->menu(), "N5", QStringLiteral("&Сохранить"), save);
  pictureMenuAction = Submenu(file, "N7", QStringLiteral("&Изображение"));
  openPictureAction = Item(pictureMenuAction->menu(), "N4", QStringLiteral("&Открыть"), open);
  savePictureAction = Item(pictureMenuAction->menu(), "N9", QStringLiteral("&Сохранить"), save);
  exitSeparator = Separator(file, "N3");
  exitAction = Item(file, "N2", QStringLiteral("&Выход"), Picture(glyphs::ExitPicture()));

  QMenu* functions = bar->addMenu(QStringLiteral("Ф&ункции"));
  functionsMenuAction = functions->menuAction();
  functionsMenuAction->setObjectName("N10");
  settingsAction = Item(functions, "N12", QStringLiteral("&Настройка"), Picture(glyphs::SettingsPicture()));
  blackWhiteAction =
      Item(functions, "N11", QStringLiteral("Сделать &чёрно/белым"), Picture(glyphs::BlackWhitePicture()));
  priorityMenuAction =
      Submenu(functions, "N13", QStringLiteral("&Приоритет"), Picture(glyphs::PriorityPicture()));
  normalPriorityAction = Item(priorityMenuAction->menu(), "N14", QStringLiteral("&Нормальный"));
  // Checkable but in no action group, so Qt does not make the two priority items exclusive; code
  // has to set both marks.
  normalPriorityAction->setCheckable(true);
  lowPriorityAction = Item(priorityMenuAction->menu(), "N15", QStringLiteral("Ни&зкий"));
  lowPriorityAction->setCheckable(true);
  // Agrees with the idle priority that initialize asks for right after the menus are built.
  lowPriorityAction->setChecked(true);
  modeSeparator = Separator(functions, "N18");
  modeMenuAction = Submenu(functions, "N19", QStringLiteral("&Режим"), Picture(glyphs::ModePicture()));
  matrixModeAction = Item(modeMenuAction->menu(), "N110", QStringLiteral("&Матрица"));
  matrixModeAction->setCheckable(true);
  // decodeMatrix returns at once unless this item is ticked, so decoding depends on it from the
  // start.
  matrixModeAction->setChecked(true);
  classicModeAction = Item(modeMenuAction->menu(), "N120", QStringLiteral("&Классика"));
  classicModeAction->setCheckable(true);
  classicModeAction->setEnabled(false);
  puzzleSeparator = Separator(functions, "N20");
  puzzleAction = Item(functions, "N21", QStringLiteral("&Головоломка…"));
  puzzleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  fromPictureAction = Item(functions, "N22", QStringLiteral("Из &картинки…"));

  QMenu* help = bar->addMenu(QStringLiteral("&Справка"));
  helpMenuAction = help->menuAction();
  helpMenuAction->setObjectName("N16");
  aboutAction = Item(help, "N17", QStringLiteral("&О программе"), Picture(glyphs::AboutPicture()));

  // The desktop's usual keys; Qt shows each beside its item.
  openPictureAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // Plain Ctrl acts on the picture, and Shift added to the same letter acts on the matrix. The
  // keys trigger the same actions as the menu, so what the bindings refuse during an operation is
  // refused here too.
  savePictureAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  openMatrixAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  saveMatrixAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
}

void MainWindow::showAbout() { velmaro::ui::Dialogs().About(this); }

// Qt flips a checkable item before it sends triggered, so choosing the ticked mode again arrives
// here with the tick gone; setting it puts it back. setChecked does not send triggered, so this
// handler does not call itself.
void MainWindow::useMatrixMode() {
  classicModeAction->setChecked(false);
  matrixModeAction->setChecked(true);
  // Not setEnabled directly: this command is not refused during an operation, and
  // SetCommandEnabled then keeps the new state of a refused button for the operation's end.
  SetCommandEnabled(decodeButton, true);
}
