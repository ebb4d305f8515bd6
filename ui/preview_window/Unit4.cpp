#include "ui/preview_window/Unit4.h"

#include <QVBoxLayout>
#include <string>

#include "platform/Errors.h"
#include "platform/widgets/Application.h"
#include "ui/preview_window/MatrixView.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(QStringLiteral("Предпросмотр"));
  // Sizeable, with maximize and close but no minimize.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);

  // Lines never wrap; its font is the design's 1-pixel one, drawn as cells until zoomed in.
  Memo1 = new velmaro::ui::MatrixView(this);
  Memo1->setObjectName("Memo1");
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setReadOnly(false);
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
  Memo1->setPalette(palette);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  // 336 x 173 is the client area of the 344 x 207 outer size under the design's frame.
  resize(336, 173);
}

void TForm4::SetMatrixText(std::string_view bytes) {
  QString text = QString::fromStdString(velmaro::Cp1251ToUtf8(std::string(bytes)));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo1->setPlainText(text);
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The picture at once: the largest cells that show the whole matrix.
  Memo1->SetZoomLevel(Memo1->FittingLevel());
  velmaro::ui::CentreOnScreen(*this);
}
