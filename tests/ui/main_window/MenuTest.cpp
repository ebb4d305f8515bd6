// The menu tree and the shell's own commands: mode, About, exit.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "tests/ui/UiFixture.h"
#include "ui/main_window/Glyphs.h"

namespace velmaro::test {
namespace {

using MenuTest = FormTest;

// One menu entry flattened for comparison: depth is 0 on the menu bar and grows by one per
// submenu, and picture says whether the action has an icon.
struct Item {
  std::string name;
  int depth;
  std::string caption;  // "-" for a separator
  bool enabled;
  bool checked;
  bool picture;
  bool operator==(const Item&) const = default;
};

// GoogleTest prints a failed comparison through this operator; it has to be in Item's namespace to
// be found.
std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << item.name << " depth " << item.depth << " \"" << item.caption << "\" enabled " << item.enabled
             << " checked " << item.checked << " picture " << item.picture;
}

// The caption as the menu shows it: the mnemonic's mark is drawn as an underline, not a character.
QString Shown(QString caption) { return caption.remove('&'); }

// Appends an entry before the entries of its submenu, so the result follows the menu from top to
// bottom: "Файл" at depth 0, then "Матрица" at 1, then "Открыть" at 2. An action without a menu
// ends the recursion.
void Walk(const QList<QAction*>& actions, int depth, std::vector<Item>& items) {
  for (const QAction* action : actions) {
    items.push_back({action->objectName().toStdString(), depth,
                     action->isSeparator() ? "-" : Shown(action->text()).toStdString(), action->isEnabled(),
                     action->isChecked(), !action->icon().isNull()});
    if (action->menu()) Walk(action->menu()->actions(), depth + 1, items);
  }
}

TEST_F(MenuTest, TreeHasEveryItemWithItsStateAtStart) {
  // Read each line left to right, then down. Order and depth together describe the tree; "Матрица"
  // appears twice and is told apart by object name, N6 and N110.
  const std::vector<Item> expected = {
      {"N1", 0, "Файл", true, false, false},          {"N6", 1, "Матрица", true, false, false},
      {"N8", 2, "Открыть", true, false, true},        {"N5", 2, "Сохранить", true, false, true},
      {"N7", 1, "Изображение", true, false, false},   {"N4", 2, "Открыть", true, false, true},
      {"N9", 2, "Сохранить", true, false, true},      {"N3", 1, "-", true, false, false},
      {"N2", 1, "Выход", true, false, true},          {"N10", 0, "Функции", true, false, false},
      {"N12", 1, "Настройка", true, false, true},     {"N11", 1, "Сделать чёрно/белым", true, false, true},
      {"N13", 1, "Приоритет", true, false, true},     {"N14", 2, "Нормальный", true, false, false},
      {"N15", 2, "Низкий", true, true, false},        {"N18", 1, "-", true, false, false},
      {"N19", 1, "Режим", true, false, true},         {"N110", 2, "Матрица", true, true, false},
      {"N120", 2, "Классика", false, false, false},   {"N20", 1, "-", true, false, false},
      {"N21", 1, "Головоломка…", true, false, false}, {"N22", 1, "Из картинки…", true, false, false},
      {"N16", 0, "Справка", true, false, false},      {"N17", 1, "О программе", true, false, true},
  };
  std::vector<Item> items;
  Walk(form->menuBar()->actions(), 0, items);
  EXPECT_EQ(items, expected);

  // Both "Открыть" share one picture and both "Сохранить" another.
  EXPECT_EQ(form->openMatrixAction->icon().cacheKey(), form->openPictureAction->icon().cacheKey());
  // Copies of one QIcon have the same cache key, so equal keys mean a shared icon and not just a
  // similar one.
  EXPECT_EQ(form->saveMatrixAction->icon().cacheKey(), form->savePictureAction->icon().cacheKey());
  EXPECT_NE(form->openMatrixAction->icon().cacheKey(), form->saveMatrixAction->icon().cacheKey());
}

TEST_F(MenuTest, MatrixModeChangesNothingAndClassicCannotBeChosen) {
  form->matrixModeAction->trigger();
  EXPECT_TRUE(form->matrixModeAction->isChecked());
  EXPECT_FALSE(form->classicModeAction->isChecked());
  EXPECT_TRUE(form->decodeButton->isEnabled());
  form->matrixModeAction->trigger();
  EXPECT_TRUE(form->matrixModeAction->isChecked()) << "choosing the checked item again keeps its mark";

  // trigger() on a disabled action does nothing, so neither mark moves.
  form->classicModeAction->trigger();
  EXPECT_FALSE(form->classicModeAction->isChecked());
  EXPECT_TRUE(form->matrixModeAction->isChecked());
}

TEST_F(MenuTest, AboutIsOwnedByTheMainWindow) {
  form->aboutAction->trigger();
  ASSERT_EQ(dialogs.aboutOwners.size(), 1u);
  EXPECT_EQ(dialogs.aboutOwners[0], form);

  // The command above is checked by its recorded owner; the contents are checked on a box built
  // directly.
  const auto box = ui::CreateAboutBox(form);
  EXPECT_EQ(box->windowTitle(), "Тарвелин");
  EXPECT_EQ(box->parent(), form);
  EXPECT_TRUE(box->isModal());
  const auto* icon = box->findChild<QLabel*>("AboutIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
  const QString text = box->findChild<QLabel*>("AboutText")->text();
  EXPECT_EQ(text.split('\n').size(), 2);
  EXPECT_TRUE(text.contains("Velmaro"));
  EXPECT_EQ(box->findChildren<QPushButton*>().size(), 1);
}

TEST_F(MenuTest, ExitClosesWithoutAQuestionAndEndsTheProgram) {
  // The real event loop: it must end by itself once "Выход" has closed the main window, although the
  // settings and preview windows still exist, hidden.
  bool ended = false;
  // The lambda refers to a local variable and qApp outlives this test, so the connection is kept
  // to be cut after exec().
  const auto connection = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ended = true; });
  // Queued because the exit has to come while exec() is running; zero delay means as soon as the
  // loop handles timers.
  QTimer::singleShot(0, form, [this] { form->exitAction->trigger(); });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
  // If closing did not end the loop, this would after 10 seconds, and the single-shot timer would
  // no longer be active when checked.
  safety.start(10000);
  QApplication::exec();
  QObject::disconnect(connection);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(safety.isActive()) << "the loop ended before the safety timeout";
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(IconTest, YinYangIsOneBitBlackOnTransparent) {
  const QImage icon = ui::glyphs::YinYang();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(icon.depth(), 1);
  ASSERT_EQ(icon.colorCount(), 2);
  EXPECT_EQ(qAlpha(icon.color(0)), 0);
  EXPECT_EQ(icon.color(1), qRgba(0, 0, 0, 255));
  // Reads the palette index, not the colour: index 1 is black, as checked above.
  auto black = [&](int x, int y) { return icon.pixelIndex(x, y) == 1; };
  EXPECT_FALSE(black(0, 0)) << "outside the circle";
  EXPECT_TRUE(black(16, 0)) << "the outline";
  EXPECT_TRUE(black(24, 16)) << "the dark half";
  EXPECT_FALSE(black(8, 16)) << "the light half";
  EXPECT_FALSE(black(16, 8)) << "the dark half's dot";
  EXPECT_TRUE(black(16, 24)) << "the light half's dot";
  // Point symmetry of the symbol: each pixel's mirror through the centre has the other colour, away from
  // the outline.
  int mismatches = 0;
  // The centre of a 32 x 32 image is (16, 16), a corner between pixels, so x mirrors to 31 - x,
  // and 0.5 moves to a pixel's middle. 3 mirrors to 28, which keeps both within the loop. Radius
  // 13 leaves the outline out.
  for (int y = 3; y < 29; ++y)
    for (int x = 3; x < 29; ++x)
      if (std::hypot(x + 0.5 - 16, y + 0.5 - 16) < 13 && black(x, y) == black(31 - x, 31 - y)) ++mismatches;
  // A pair with equal colours is counted from both ends, so 8 allows four such pairs.
  EXPECT_LE(mismatches, 8);
}

}  // namespace
}  // namespace velmaro::test
