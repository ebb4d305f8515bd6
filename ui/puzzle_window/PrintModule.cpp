// The entry point of libvelmaro-print.so: the print dialog with its preview, for the puzzle window.
// Nothing may escape it as an exception.
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <exception>
#include <memory>

#include "core/Errors.h"
#include "ui/puzzle_window/PrintPreview.h"

namespace {

// The printer is made before the dialog that shows it and goes after it.
struct OwnPrinter {
  QPrinter sheetPrinter{QPrinter::HighResolution};
};

class SheetPreview : private OwnPrinter, public QPrintPreviewDialog {
 public:
  explicit SheetPreview(const velmaro::ui::print::PreviewRequest& request)
      : QPrintPreviewDialog(&sheetPrinter, request.parent) {
    setObjectName("PrintPreview");
    sheetPrinter.setFullPage(true);
    sheetPrinter.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                           request.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                           QMarginsF(0, 0, 0, 0)));
    sheetPrinter.setDocName(request.documentName);
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [paint = request.paint](QPrinter* target) { paint(*target); });
    // The whole page stays in view however the dialog is resized: in this mode Qt's preview fits the
    // page again on every resize and every change of orientation or paper.
    if (auto* view = findChild<QPrintPreviewWidget*>()) view->setZoomMode(QPrintPreviewWidget::FitInView);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) QDialog* velmaro_print_preview(
    const velmaro::ui::print::PreviewRequest& request, std::string& error) noexcept {
  try {
    return new SheetPreview(request);
  } catch (const std::bad_alloc&) {
    error = velmaro::texts::kOutOfMemory;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return nullptr;
}
