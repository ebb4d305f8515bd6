#pragma once

namespace velmaro::ui {

// Creates Form1 (which sets the idle priority); Form3 and Form4 are made on their first use, hidden and
// owned by Form1.
void CreateForms();
// Deletes them again (Form1 owns the others).
void DestroyForms();

}  // namespace velmaro::ui
