#pragma once
// The main window. Handlers are spread over the .cpp files of this folder by concern.
#include <QMainWindow>

#include "platform/widgets/PictureBox.h"

class TForm3;
class TForm4;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Picture slots: working picture, scratch (never shown), copy.
  velmaro::ui::PictureBox* Image1 = nullptr;
  velmaro::ui::PictureBox* Image2 = nullptr;
  velmaro::ui::PictureBox* Image3 = nullptr;

  // Sets the first status panel's text, then enables Timer1.
  void ShowStatus(const QString& text);
  void SetStatusText(const QString& text);  // the panel only
  void EnableTimer1();                      // a running timer keeps its count
  bool ImageIsEmpty();

  // Handlers (bound to the menu, the buttons and the timer).
  void N12Click();  // "Настройка": defined with the settings window
};

extern TForm1* Form1;
extern TForm3* Form3;
extern TForm4* Form4;
