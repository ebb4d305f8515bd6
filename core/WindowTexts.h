#pragma once
// The windows' texts that are not errors: the status line, the Stop warning (which the command line also
// prints when it is interrupted) and the message boxes' captions and button.
namespace velmaro::texts {

// Status line.
inline constexpr const char* kMatrixReady = "Матрица готова.";
inline constexpr const char* kPictureRestored = "Рисунок восстановлен.";
inline constexpr const char* kPictureChanged = "Изображение изменено.";
// "Нормальный" refused by the system (an ordinary user may not raise the priority back).
inline constexpr const char* kNormalPriorityRefused = "Система не разрешила нормальный приоритет.";
inline constexpr const char* kNoPictureSomeDisabled =
    "Вы не загрузили изображение и некоторые функции недоступны!";
// Message boxes.
inline constexpr const char* kStopped = "Прервано!";
inline constexpr const char* kWarningCaption = "Warning";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kOkButton = "OK";

}  // namespace velmaro::texts
