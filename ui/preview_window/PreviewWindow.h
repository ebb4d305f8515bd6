#pragma once
// The matrix preview window: a text box over the whole client area, shown modally by the preview command.
#include <QDialog>
#include <string_view>

#include "ui/preview_window/MatrixView.h"
#include "widgets/Lazy.h"

class PreviewWindow : public QDialog {
  Q_OBJECT
 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  // Made when first wanted: a text box is a large part of the start-up, and many runs never preview.
  velmaro::ui::Lazy<velmaro::ui::MatrixView> matrixView;

  // Shows matrix bytes as Windows-1251 text, CR LF breaks as lines.
  void SetMatrixText(std::string_view bytes);

 protected:
  // The text box is there before the window first shows.
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
};
