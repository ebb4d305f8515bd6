#pragma once
// Qt's print dialog with its preview lives in the module libvelmaro-print.so, with Qt's print support,
// loaded on the first "Печать…", so that the window starts without those libraries.
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace velmaro::ui::print {

struct PreviewRequest {
  QWidget* parent = nullptr;
  bool landscape = false;  // the orientation the dialog starts with, on A4
  QString documentName;
  // Draws the sheet on the printer's pages, the preview's and the real ones. Must not throw.
  std::function<void(QPagedPaintDevice&)> paint;
};

inline constexpr const char* kModuleFile = "libvelmaro-print.so";
inline constexpr const char* kPreviewEntry = "velmaro_print_preview";
// A new preview dialog with its own printer, owned by the caller; or nullptr, `error` saying why. Never
// throws.
using PreviewFunction = QDialog*(const PreviewRequest& request, std::string& error);

}  // namespace velmaro::ui::print
