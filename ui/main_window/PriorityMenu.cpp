// "Функции" > "Приоритет": the check mark follows the level in force, so a refused raise shows as refused.
#include <QAction>

#include "core/WindowTexts.h"
#include "system/Priority.h"
#include "ui/main_window/Unit1.h"

void TForm1::ShowPriorityMarks(int level) {
  N15->setChecked(level == velmaro::ppIdle);
  N14->setChecked(level == velmaro::ppNormal);
}

void TForm1::N14Click() {
  const int level = velmaro::SetProcessPriority(velmaro::ppNormal);
  ShowPriorityMarks(level);
  // The mark alone would not say why it stayed.
  if (level != velmaro::ppNormal) ShowStatus(QString::fromUtf8(velmaro::texts::kNormalPriorityRefused));
}

void TForm1::N15Click() { ShowPriorityMarks(velmaro::SetProcessPriority(velmaro::ppIdle)); }
