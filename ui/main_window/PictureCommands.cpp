// The picture slots' commands: keep a copy, restore it, and the picture files.
#include "ui/main_window/Unit1.h"

void TForm1::SpeedButton2Click() {
  Image3->picture().Assign(Image1->picture());
  Image3->Changed();
}

void TForm1::SpeedButton3Click() {
  Image1->picture().Assign(Image3->picture());
  Image1->Changed();
}

// Opening and saving pictures come with the picture files.
void TForm1::N4Click() {}
void TForm1::N9Click() {}
