#include "ui/settings_window/Unit3.h"

#include "ui/main_window/Unit1.h"

TForm3::TForm3(QWidget* parent) : QDialog(parent) {}
int TForm3::Threshold() const { return 127; }
int TForm3::BlurLevel() const { return 3; }

void TForm1::N12Click() {}
