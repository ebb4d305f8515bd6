#pragma once
// The pictures of the main window, drawn by our own code: button glyphs, menu pictures and the icon.
#include <QIcon>
#include <QImage>

namespace velmaro::ui::glyphs {

// 18 x 18 button glyphs on a transparent background.
// The green check mark of "Создать" is CheckMark() (widgets/Glyph.h).
QImage DoubleCheckMark();  // green double check mark, "Раскодить"
QImage RedCross();         // "Стоп"

// 16 x 16 menu pictures.
QImage OpenPicture();  // both "Открыть"
QImage SavePicture();  // both "Сохранить"
QImage ExitPicture();
QImage SettingsPicture();
QImage BlackWhitePicture();
QImage PriorityPicture();
QImage ModePicture();
QImage AboutPicture();

// The application icon: 32 x 32, one bit per pixel, colour 0 transparent and 1 black; a yin-yang whose
// light half and the dark half's dot are transparent.
QImage YinYang();
QIcon ApplicationIcon();

}  // namespace velmaro::ui::glyphs
