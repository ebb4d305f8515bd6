// "Функции" > "Приоритет": the check mark follows the level in force, so a refused raise shows as refused.
#include <QAction>

#include "core/WindowTexts.h"
#include "system/Priority.h"
#include "ui/main_window/MainWindow.h"

void MainWindow::ShowPriorityMarks(int level) {
  lowPriorityAction->setChecked(level == velmaro::ppIdle);
  normalPriorityAction->setChecked(level == velmaro::ppNormal);
}

void MainWindow::setNormalPriority() {
  const int level = velmaro::SetProcessPriority(velmaro::ppNormal);
  ShowPriorityMarks(level);
  // The mark alone would not say why it stayed.
  if (level != velmaro::ppNormal) ShowStatus(QString::fromUtf8(velmaro::texts::kNormalPriorityRefused));
}

void MainWindow::setLowPriority() { ShowPriorityMarks(velmaro::SetProcessPriority(velmaro::ppIdle)); }
