#include "ui/preview_window/Unit4.h"

#include <QVBoxLayout>
#include <string>

#include "core/Errors.h"
#include "ui/preview_window/MatrixView.h"
#include "widgets/Application.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(QStringLiteral("Предпросмотр"));
  // Sizeable, with maximize and close but no minimize.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1.SetMaker([this, layout] {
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

void TForm4::SetMatrixText(std::string_view bytes) {
  QString text = QString::fromStdString(velmaro::Cp1251ToUtf8(std::string(bytes)));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo1->setPlainText(text);
}

void TForm4::setVisible(bool visible) {
  if (visible) Memo1.get();
  QDialog::setVisible(visible);
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The picture at once: the largest cells that show the whole matrix.
  Memo1->SetZoomLevel(Memo1->FittingLevel());
  velmaro::ui::CentreOnScreen(*this);
}
