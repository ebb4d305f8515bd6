#include "ui/preview_window/PreviewWindow.h"

#include <QVBoxLayout>
#include <string>

#include "core/Errors.h"
#include "ui/preview_window/MatrixView.h"
#include "widgets/Application.h"

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(QStringLiteral("Предпросмотр"));
  // Sizeable, with maximize and close but no minimize.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  matrixView.SetMaker([this, layout] {
    // Lines never wrap; its font is the design's 1-pixel one, drawn as cells until zoomed in.
    auto* memo = new velmaro::ui::MatrixView(this);
    memo->setObjectName("Memo1");
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setReadOnly(false);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    memo->setPalette(palette);
    layout->addWidget(memo);
    return memo;
  });
  // 336 x 173 is the client area of the 344 x 207 outer size under the design's frame.
  resize(336, 173);
}

void PreviewWindow::SetMatrixText(std::string_view bytes) {
  QString text = QString::fromStdString(velmaro::Cp1251ToUtf8(std::string(bytes)));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  matrixView->setPlainText(text);
}

void PreviewWindow::setVisible(bool visible) {
  if (visible) matrixView.get();
  QDialog::setVisible(visible);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The picture at once: the largest cells that show the whole matrix.
  matrixView->SetZoomLevel(matrixView->FittingLevel());
  velmaro::ui::CentreOnScreen(*this);
}
