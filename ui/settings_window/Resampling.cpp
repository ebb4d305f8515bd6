// "Применить": gives the working picture the size set in the window, one row at a time.
#include <QSlider>
#include <algorithm>

#include "core/Bitmap.h"
#include "imaging/Resample.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/PictureBox.h"
#include "widgets/Pump.h"
#include "widgets/SpinEdit.h"

namespace {

int FieldValue(const velmaro::ui::SpinEdit& field) {
  // A field is in range once the focus has left it; a click from code may come before that.
  return std::clamp(field.Value(), field.MinValue(), field.MaxValue());
}

}  // namespace

void SettingsWindow::applySize() {
  using namespace velmaro;
  setEnabled(false);  // until the next opening
  const int newWidth = FieldValue(*widthField);
  const int newHeight = FieldValue(*heightField);
  if (newWidth == shownWidth && newHeight == shownHeight) return;
  const int blur = BlurLevel();

  ui::PictureBox& working = *host_.working;
  host_.original->picture().Assign(working.picture());
  const Bitmap& source = host_.original->picture().Get();
  // The new picture keeps the format and colour table and starts white. Made whole before it replaces the
  // old one, so a size that cannot be allocated leaves the working picture as it was.
  const Bitmap& old = working.picture().Get();
  working.picture().Assign(Bitmap(newWidth, newHeight, old.Format(), old.ColorTable(), old.Masks()));
  Bitmap& target = working.picture().Get();
  working.RedrawNow();

  imaging::Resample(source, target, shownWidth, shownHeight, blur, {}, [&] {
    working.Changed();
    ui::Pump();
  });
}
