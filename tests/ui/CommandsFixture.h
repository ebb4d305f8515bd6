#pragma once
// Helpers of the command tests: files in a fresh folder chosen through the scripted dialogs, pictures
// told apart by shade, and Stop pressed from inside an operation's pump.
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "files/MatrixText.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "ui/settings_window/SettingsWindow.h"

namespace velmaro::test {

// Each row as 'B' (black), 'W' (white) or '?' (any other colour) per pixel.
inline std::vector<std::string> Shades(const Bitmap& picture) {
  std::vector<std::string> rows;
  for (int y = 0; y < picture.Height(); ++y) {
    std::string row;
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor c = picture.Pixel(x, y);
      row += c == kBlack ? 'B' : c == kWhite ? 'W' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Every pixel different, with darks and lights at any threshold.
inline Bitmap Varied(int width, int height) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y,
                       MakeColor((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 7 + 13) & 255));
  return picture;
}

inline bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

inline std::string Bytes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

class CommandsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    folder = TempDir();
  }

  std::string PathOf(const std::string& name) const { return folder + "/" + name; }
  // The next file dialog chooses `name` in the test's folder under filter `filter`.
  void Choose(const std::string& name, int filter = 0) {
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(PathOf(name)), filter});
  }
  void SetThreshold(int threshold) { settingsWindow->thresholdSlider->setValue(threshold); }
  const Bitmap& Working() { return form->workingPicture->picture().Get(); }
  const Bitmap& Copy() { return form->copyPicture->picture().Get(); }
  std::string Matrix() const { return std::string(form->matrixText.Text()); }

  // Presses Stop inside the pump that follows row `rows` of the next operation: queued before it starts,
  // each pump passes the press on to the next until its row comes.
  void StopAfterRows(int rows) { QueueStop(form, rows); }

  std::string folder;

 private:
  static void QueueStop(MainWindow* window, int pumps) {
    QTimer::singleShot(0, window, [window, pumps] {
      if (pumps > 1)
        QueueStop(window, pumps - 1);
      else
        window->stopButton->click();
    });
  }
};

}  // namespace velmaro::test
