#pragma once

namespace velmaro::ui {

// Creates mainWindow (which sets the idle priority); settingsWindow and previewWindow are made on their first
// use, hidden and owned by mainWindow.
void CreateForms();
// Deletes them again (mainWindow owns the others).
void DestroyForms();

}  // namespace velmaro::ui
