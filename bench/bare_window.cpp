// The yardstick of the window's start-up: a bare Qt main window of the same client size, no menus,
// no dialogs, shown at once.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare");
  window.setFixedSize(400, 265);
  window.show();
  return QApplication::exec();
}
