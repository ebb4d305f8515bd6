// The yardsticks of the window's start-up: a bare Qt main window of the same client size, shown at
// once. Plain, it draws no text; with --text it has a menu bar, a label and a button, so it loads
// fonts and lays out text as a window with words must.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare");
  if (text) {
    window.menuBar()->addMenu("File")->addAction("Quit", &app, &QApplication::quit);
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(new QLabel("A label"));
    layout->addWidget(new QPushButton("A button"));
    window.setCentralWidget(client);
  }
  window.setFixedSize(400, 265);
  window.show();
  return QApplication::exec();
}
