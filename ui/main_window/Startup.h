#pragma once

namespace velmaro::ui {

// Creates the three windows in their order: Form1 (which sets the idle priority), then Form3 and Form4,
// hidden and owned by Form1.
void CreateForms();
// Deletes them again (Form1 owns the others).
void DestroyForms();

}  // namespace velmaro::ui
