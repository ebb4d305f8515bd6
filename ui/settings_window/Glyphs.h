#pragma once
// The settings window's button pictures: 18 x 18 glyphs with their grey disabled twins.
#include <QIcon>
#include <QImage>

namespace velmaro::ui::glyphs {

// Green running figure of "По умолчанию", on a transparent background.
QImage RunningFigure();

QIcon ApplyIcon();     // "Применить": the main window's green check mark
QIcon DefaultsIcon();  // "По умолчанию"

}  // namespace velmaro::ui::glyphs
