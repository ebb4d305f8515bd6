#pragma once
// A printable puzzle sheet: what to draw and on which page. No Qt here, so that the command line and the
// puzzle window can describe a sheet and hand it to the renderer module, loaded only when one is drawn.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"
#include "core/Messages.h"
#include "puzzle/Check.h"
#include "puzzle/Grid.h"
#include "puzzle/formats/PuzzleFile.h"
#include "system/Modules.h"

namespace velmaro::sheet {

struct PageSize {
  const char* name;  // as --page takes it
  const char* shown;
  double widthMm;  // portrait
  double heightMm;
};

// Smallest first, the order in which a larger page is proposed.
inline constexpr PageSize kPages[] = {
    {"letter", "Letter", 215.9, 279.4},
    {"a4", "A4", 210, 297},
    {"legal", "Legal", 215.9, 355.6},
    {"tabloid", "Tabloid", 279.4, 431.8},
    {"a3", "A3", 297, 420},
    {"a2", "A2", 420, 594},
    {"a1", "A1", 594, 841},
    {"a0", "A0", 841, 1189},
};

// The name of the page a printer gives, which a sheet calls the printer's paper.
inline constexpr std::string_view kPrinterPage = "printer";

inline const PageSize* FindPage(std::string_view name) {
  for (const PageSize& page : kPages) {
    if (name == page.name) return &page;
  }
  return nullptr;
}

inline constexpr double kDefaultCellMm = 5.0;
inline constexpr double kMinClueMm = 2.0;  // magazines print clue digits of about this height
inline constexpr double kMinCellMm = 1.0;
inline constexpr double kMaxCellMm = 50.0;
inline constexpr int kMinDpi = 30;
inline constexpr int kMaxDpi = 2400;

struct SheetContent {
  puzzle::Clues clues;
  puzzle::PuzzleInfo info;
  std::vector<puzzle::Given> givens;     // drawn filled, or marked as known empty
  std::optional<puzzle::Grid> solution;  // when set, its own page follows
};

// The language of a sheet's captions and of the layout's messages: the command line speaks English
// unless told, the window Russian.
using SheetLanguage = Language;

struct SheetSettings {
  const PageSize* page = &kPages[1];
  double cellMm = kDefaultCellMm;
  // A refusal names the command line's option that helps ("--page a3"); a window has none.
  bool namesOptions = true;
  SheetLanguage language = SheetLanguage::kEnglish;
};

enum class SheetFormat { kPdf, kSvg, kPng };

// What the renderer module hands back: the bytes of each file (the sheet, then for SVG and PNG the
// solution's file), a notice for the user (a reduced cell size), or the error that stopped it.
struct SheetFiles {
  std::vector<std::string> files;
  std::string notice;
  std::string error;
};

// The module and its one entry point, which never throws.
inline constexpr const char* kModuleFile = "libvelmaro-sheet.so";
inline constexpr const char* kRenderEntry = "velmaro_render_sheet";
using RenderSheetFunction = void(const SheetContent&, const SheetSettings&, SheetFormat, int dpi,
                                 SheetFiles&);

// The files of a sheet, drawn by the module (loaded on the first call). Throws Error when the module
// cannot be loaded or the sheet cannot be drawn.
inline SheetFiles RenderWithModule(const SheetContent& content, const SheetSettings& settings,
                                   SheetFormat format, int dpi) {
  auto* render = Module::Get(kModuleFile).FunctionNamed<RenderSheetFunction>(kRenderEntry);
  SheetFiles files;
  render(content, settings, format, dpi, files);
  if (!files.error.empty()) throw Error(files.error);
  return files;
}

}  // namespace velmaro::sheet
