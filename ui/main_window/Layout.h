#pragma once
// The main window's controls at their fixed places: the one table that the layout builds from and its
// test checks against.
#include <span>
#include <string_view>

namespace velmaro::ui {

struct ControlPlace {
  const char* name;
  const char* parent;  // object name of the parent: "ClientArea" or a group box
  int left, top, width, height;
  const char* caption;  // a group box's title or a button's text, UTF-8
  const char* hint;     // tool tip, UTF-8
};

// In the order the controls are made, which is their tab order: originalBox, commandBox with its buttons,
// processBox, copyBox, then the status bar and the hidden scratch picture.
inline constexpr ControlPlace kMainWindowPlaces[] = {
    {"GroupBox2", "ClientArea", 8, 8, 273, 225, "Оригинал", ""},
    {"Image1", "GroupBox2", 8, 18, 256, 192, "", ""},
    {"GroupBox5", "ClientArea", 288, 128, 105, 105, "", ""},
    {"BitBtn1", "GroupBox5", 8, 8, 89, 25, "Создать", ""},
    {"BitBtn2", "GroupBox5", 8, 40, 89, 25, "Раскодить", ""},
    {"BitBtn3", "GroupBox5", 8, 72, 89, 25, "Стоп", ""},
    {"GroupBox1", "ClientArea", 288, 8, 105, 41, "Процесс", ""},
    {"ProgressBar1", "GroupBox1", 8, 16, 89, 17, "", ""},
    {"GroupBox3", "ClientArea", 288, 56, 105, 65, "Копия", ""},
    {"Image3", "GroupBox3", 8, 16, 56, 42, "", "4:3"},
    {"SpeedButton1", "GroupBox3", 80, 10, 15, 15, "", "Показать готовую матрицу"},
    {"SpeedButton3", "GroupBox3", 80, 28, 15, 15, "", "Загрузить копию"},
    {"SpeedButton2", "GroupBox3", 80, 46, 15, 15, "", "Сохранить изображение"},
    {"StatusBar1", "ClientArea", 0, 246, 400, 19, "", ""},
    {"Image2", "ClientArea", 176, 264, 41, 41, "", ""},
};

// The place of the control called `name`; the table holds every name asked for.
constexpr const ControlPlace& MainWindowPlace(std::string_view name) {
  for (const ControlPlace& place : kMainWindowPlaces)
    if (name == place.name) return place;
  return kMainWindowPlaces[0];  // unreachable for the layout's own names
}

}  // namespace velmaro::ui
