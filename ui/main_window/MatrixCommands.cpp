// The matrix commands: creation, decoding, black-and-white conversion, matrix files and preview.
#include "ui/main_window/Unit1.h"

// Not built yet: each does nothing.
void TForm1::BitBtn1Click() {}
void TForm1::BitBtn2Click() {}
void TForm1::N11Click() {}
void TForm1::N5Click() {}
void TForm1::N8Click() {}
void TForm1::SpeedButton1Click() {}
