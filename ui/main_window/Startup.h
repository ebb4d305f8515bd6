#pragma once

namespace velmaro::ui {

// Creates mainWindow (which sets the idle priority); settingsWindow and Form4 are made on their first use,
// hidden and owned by mainWindow.
void CreateForms();
// Deletes them again (mainWindow owns the others).
void DestroyForms();

}  // namespace velmaro::ui
