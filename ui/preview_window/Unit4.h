#pragma once
// The matrix preview window: a text box over the whole client area, shown modally by the preview command.
#include <QDialog>
#include <string_view>

#include "ui/preview_window/MatrixView.h"

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);

  velmaro::ui::MatrixView* Memo1 = nullptr;

  // Shows matrix bytes as Windows-1251 text, CR LF breaks as lines.
  void SetMatrixText(std::string_view bytes);

 protected:
  void showEvent(QShowEvent* event) override;
};
