// The main window as start-up shows it: controls, window, keys, status line and statusTimer.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <string>
#include <string_view>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "tests/ui/UiFixture.h"
#include "ui/main_window/Layout.h"
#include "ui/preview_window/PreviewWindow.h"
#include "ui/settings_window/SettingsWindow.h"

namespace velmaro::test {
namespace {

using MainWindowTest = FormTest;

// Qt widgets share no caption getter, so this asks the two kinds that have one: a group box for
// its title, a tool or push button for its text. For the picture boxes, the progress bar and the
// status bar it returns a null string, which compares equal to an empty caption in the table.
QString CaptionOf(const QWidget* widget) {
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

// Looks up every row of kMainWindowPlaces by object name and compares the live widget with it,
// then checks the two button groups for traits not compared with the table. It relies on the form
// being on screen already, as isVisible() is false for a child of a hidden window.
TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithTheirCaptionsAndHints) {
  // The table the layout is built from; here each control must stand where it says.
  const std::map<std::string, const char*> kinds = {
      {"GroupBox1", "QGroupBox"},
      {"GroupBox2", "QGroupBox"},
      {"GroupBox3", "QGroupBox"},
      {"GroupBox5", "QGroupBox"},
      {"Image1", "velmaro::ui::PictureBox"},
      {"Image2", "velmaro::ui::PictureBox"},
      {"Image3", "velmaro::ui::PictureBox"},
      {"ProgressBar1", "velmaro::ui::ProgressBar"},
      {"SpeedButton1", "QToolButton"},
      {"SpeedButton2", "QToolButton"},
      {"SpeedButton3", "QToolButton"},
      {"BitBtn1", "QPushButton"},
      {"BitBtn2", "QPushButton"},
      {"BitBtn3", "QPushButton"},
      {"StatusBar1", "QStatusBar"},
  };
  // A control added to the layout table needs its class added above: with 16 places against 15
  // kinds the test ends here.
  ASSERT_EQ(std::size(ui::kMainWindowPlaces), kinds.size());
  for (const ui::ControlPlace& place : ui::kMainWindowPlaces) {
    SCOPED_TRACE(place.name);
    auto* widget = form->findChild<QWidget*>(place.name);
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(kinds.count(place.name), 1u);
    EXPECT_STREQ(widget->metaObject()->className(), kinds.at(place.name));
    EXPECT_EQ(widget->parentWidget()->objectName(), place.parent);
    // Geometry is relative to the parent widget, so these numbers fix the place only together with
    // the parent checked above.
    EXPECT_EQ(widget->geometry(), QRect(place.left, place.top, place.width, place.height));
    EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(place.caption));
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8(place.hint));
    EXPECT_EQ(widget->isVisible(), std::string_view(place.name) != "Image2") << "only the scratch is hidden";
    EXPECT_EQ(widget->font(), form->font());
  }
  // Tool buttons never take the focus and carry no picture; the glyph buttons have a disabled twin.
  for (QToolButton* small : {form->previewButton, form->keepCopyButton, form->restoreCopyButton}) {
    EXPECT_EQ(small->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(small->icon().isNull());
    EXPECT_FALSE(small->toolTip().isEmpty());
    EXPECT_EQ(small->accessibleName(), small->toolTip());  // what a screen reader says
  }
  for (QPushButton* button : {form->createButton, form->decodeButton, form->stopButton}) {
    // QImage can compare contents, which QPixmap cannot, so both states are converted before they
    // are compared.
    const QImage normal = button->icon().pixmap(18, 18, QIcon::Normal).toImage();
    const QImage disabled = button->icon().pixmap(18, 18, QIcon::Disabled).toImage();
    EXPECT_FALSE(normal.isNull());
    EXPECT_NE(normal, disabled);
    EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0) << "olive corners are transparent";
  }
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndCaptioned) {
  EXPECT_EQ(form->windowTitle(), "Velmaro");
  EXPECT_EQ(form->centralWidget()->size(), QSize(400, 265));
  EXPECT_GE(form->centralWidget()->y(), form->menuBar()->height())
      << "the menu bar sits above the client area";
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  // Halving lengths rounds to whole pixels, so the two centres may differ by one pixel in x and
  // one in y: a sum of 2 still counts as centred. The frame is measured, so the title bar is
  // included.
  const QPoint offset = form->frameGeometry().center() - form->screen()->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2);
  EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(32, 32)));

  // QFont gives back the family that was asked for; QFontInfo below tells which installed font
  // actually draws the text. Both are checked because the requested name may be replaced by a
  // substitute.
  EXPECT_EQ(QApplication::font().family(), "MS Sans Serif");
  EXPECT_EQ(QApplication::font().pixelSize(), 11);
  const QString rendered = QFontInfo(form->font()).family();
  EXPECT_TRUE(rendered == "DejaVu Sans" || rendered == "Liberation Sans") << rendered.toStdString();
}

TEST_F(MainWindowTest, StartsEmptyWithTheDesignValues) {
  EXPECT_EQ(form->StatusText(), "");
  EXPECT_EQ(form->statusLine->findChildren<QLabel*>().size(), 1) << "one panel";
  EXPECT_FALSE(form->statusTimer->Enabled());
  EXPECT_EQ(form->statusTimer->Interval(), 10000);
  EXPECT_EQ(form->progressBar->Min(), 0);
  EXPECT_EQ(form->progressBar->Max(), 100);
  EXPECT_EQ(form->progressBar->Position(), 0);
  EXPECT_TRUE(form->matrixText.Empty());
  for (ui::PictureBox* slot : {form->workingPicture, form->scratchPicture, form->copyPicture})
    EXPECT_TRUE(slot->picture().HoldsNothing());
  // The order matters: this call itself puts a bitmap into workingPicture, so the loop over the
  // three slots has to run before it.
  EXPECT_TRUE(form->ImageIsEmpty());
  EXPECT_FALSE(form->workingPicture->picture().HoldsNothing())
      << "testing the slot leaves a 0 x 0 bitmap in it";
}

TEST_F(MainWindowTest, StartUpMakesOnlyTheMainWindowTheOthersWhenFirstWanted) {
  // Made() is asked before anything else because merely reading either holder as a pointer, as the
  // lines below do, makes its window.
  EXPECT_FALSE(settingsWindow.Made());
  EXPECT_FALSE(previewWindow.Made());
  EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());
  SettingsWindow* const settings = settingsWindow;
  PreviewWindow* const preview = previewWindow;
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(settingsWindow.get(), settings) << "made once, then kept";
  EXPECT_EQ(settings->parent(), mainWindow);
  EXPECT_EQ(preview->parent(), mainWindow);
  EXPECT_FALSE(settings->isVisible());
  EXPECT_FALSE(preview->isVisible());
  EXPECT_TRUE(form->lowPriorityAction->isChecked()) << "the main window's creation set the idle priority";
  // The menu mark alone would not show that the priority reached the thread, so the recorded nice
  // value is compared as well.
  EXPECT_EQ(kernel.threads.at(100).nice, kIdleNice);
}

TEST_F(MainWindowTest, EachFileDialogIsMadeWhenFirstShownThenKept) {
  EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty()) << "no dialog is made at start";
  dialogs.fileAnswers.push_back(ui::FileChoice{"/tmp/no-such-picture.jpg", 0});
  form->openPictureAction->trigger();  // the open fails: the dialog keeps the name chosen all the same
  dialogs.fileAnswers.push_back(std::nullopt);
  form->openPictureAction->trigger();
  ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
  QFileDialog* const made = dialogs.fileDialogs[0];
  EXPECT_EQ(dialogs.fileDialogs[1], made);
  EXPECT_EQ(made->objectName(), "OpenDialog1");
  // Cancelling the second showing must not wipe the path left by the first.
  EXPECT_EQ(ui::ChoiceOf(*made).path, "/tmp/no-such-picture.jpg");
  EXPECT_EQ(form->findChildren<QFileDialog*>(), QList<QFileDialog*>{made}) << "the others are not made yet";
}

TEST_F(MainWindowTest, FileDialogsTakeAnyNameAndNeverAskBeforeReplacing) {
  struct Row {
    QFileDialog* dialog;
    QFileDialog::AcceptMode mode;
    QStringList filters;
    const char* suffix;
  };
  // Initialising the rows reads the four dialog members as pointers, which makes the dialogs, as
  // none exists at start. Filters are listed in index order, and an empty suffix means that no
  // extension is added to a typed name.
  const Row rows[] = {
      {form->openPictureDialog, QFileDialog::AcceptOpen, {"Изображения (Bmp, Jpg) (*.bmp *.jpg)"}, ""},
      {form->savePictureDialog,
       QFileDialog::AcceptSave,
       {"Изображения (Bmp) (*.bmp)", "Изображения (Jpg) (*.jpg)"},
       "bmp"},
      {form->openMatrixDialog, QFileDialog::AcceptOpen, {"Текстовые документы (*.txt)"}, ""},
      {form->saveMatrixDialog, QFileDialog::AcceptSave, {"Текстовые документы (*.txt)"}, "txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialog->objectName().toStdString());
    EXPECT_EQ(row.dialog->parent(), form);
    EXPECT_EQ(row.dialog->acceptMode(), row.mode);
    EXPECT_EQ(row.dialog->nameFilters(), row.filters);
    EXPECT_EQ(ui::ChoiceOf(*row.dialog).filterIndex, 0) << "the first filter is chosen at start";
    EXPECT_EQ(row.dialog->defaultSuffix(), row.suffix);
    // AnyFile accepts a name that does not exist, also for opening, so a missing file is reported
    // by the command and not by the dialog.
    EXPECT_EQ(row.dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(row.dialog->testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(row.dialog->testOption(QFileDialog::DontConfirmOverwrite), row.mode == QFileDialog::AcceptSave);
  }
  // The dialog shows descriptions alone; the choice still names the filter chosen.
  form->savePictureDialog->selectNameFilter(form->savePictureDialog->nameFilters().at(1));
  form->savePictureDialog->selectFile("/tmp/picture.jpg");
  // Indexes count from zero: the second filter, the Jpg one, gives 1.
  const ui::FileChoice choice = ui::ChoiceOf(*form->savePictureDialog);
  EXPECT_EQ(choice.filterIndex, 1);
  EXPECT_EQ(choice.path, "/tmp/picture.jpg");
}

// Starts on createButton and needs three presses: decode, stop, then back to create, which shows
// that the chain wraps without visiting the tool buttons.
TEST_F(MainWindowTest, TabWalksTheThreeButtonsOnly) {
  ASSERT_TRUE(Activate());
  EXPECT_EQ(QApplication::focusWidget(), form->createButton);
  const QWidget* expected[] = {form->decodeButton, form->stopButton, form->createButton};
  for (const QWidget* next : expected) {
    PressKey(form, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButtonElseTheDefaultAndEscStops) {
  ASSERT_TRUE(Activate());
  // The spies add up over the whole test, so later counts include earlier presses: create reaches
  // 2 after the keypad Enter and the press on the default button.
  QSignalSpy create(form->createButton, &QPushButton::clicked);
  QSignalSpy decode(form->decodeButton, &QPushButton::clicked);

  form->decodeButton->setFocus();
  PressKey(form, Qt::Key_Return);
  EXPECT_EQ(decode.count(), 1);
  EXPECT_EQ(create.count(), 0);

  form->createButton->setFocus();
  // Key_Enter is the keypad's key and Key_Return the main one; both have to press the focused
  // button.
  PressKey(form, Qt::Key_Enter);
  EXPECT_EQ(create.count(), 1);

  // Focus on the window itself (no push button): the default button.
  form->createButton->clearFocus();
  form->setFocus();
  PressKey(form, Qt::Key_Return);
  EXPECT_EQ(create.count(), 2);
  EXPECT_EQ(decode.count(), 1);
  // On an empty window each press ran its command up to its error box.
  EXPECT_EQ(dialogs.MessageTexts(),
            (std::vector<QString>{QString::fromUtf8(texts::kNoMatrix), QString::fromUtf8(texts::kNoPicture),
                                  QString::fromUtf8(texts::kNoPicture)}));
  dialogs.messages.clear();

  // Esc with no operation running still runs Stop and its warning, whichever button has the focus.
  form->decodeButton->setFocus();
  PressKey(form, Qt::Key_Escape);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, ui::MessageKind::Warning);
  EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(texts::kStopped));
  // Still 1: Esc did not click the focused decode button.
  EXPECT_EQ(decode.count(), 1);
}

// Finds the QTimer that statusTimer owns as a child. The tests below use it for two things: the
// timer id, which reveals a restart, and a shorter interval.
QTimer* InnerTimer(MainWindow* form) { return form->statusTimer->findChild<QTimer*>(); }

// Emits Tick() by hand, so nothing waits for the real interval and the result after each tick can
// be checked separately.
TEST_F(MainWindowTest, AMessageStaysOneIntervalAndTheTimerStopsAtTheNextTick) {
  form->ShowStatus(QString::fromUtf8(texts::kMatrixReady));
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
  EXPECT_TRUE(form->statusTimer->Enabled());

  emit form->statusTimer->Tick();
  EXPECT_EQ(form->StatusText(), "");
  EXPECT_TRUE(form->statusTimer->Enabled()) << "the first tick only clears the line";

  emit form->statusTimer->Tick();
  EXPECT_FALSE(form->statusTimer->Enabled()) << "the tick that finds the line empty stops the timer";
}

TEST_F(MainWindowTest, AMessageOverARunningTimerKeepsItsCount) {
  form->ShowStatus("first");
  const int id = InnerTimer(form)->timerId();
  // An idle QTimer has no valid id; without this check two idle readings could match and prove
  // nothing.
  ASSERT_GT(id, 0);
  form->ShowStatus("second");
  // QTimer::start() on a running timer stops it and begins again under a new id, so an unchanged
  // id means the count went on.
  EXPECT_EQ(InnerTimer(form)->timerId(), id) << "enabling a running timer must not restart it";
  EXPECT_EQ(form->StatusText(), "second");

  emit form->statusTimer->Tick();  // the pending tick clears the second message
  EXPECT_EQ(form->StatusText(), "");
  EXPECT_TRUE(form->statusTimer->Enabled());

  // Within the interval after a clear: the message waits only for the tick already running.
  form->ShowStatus("third");
  EXPECT_EQ(InnerTimer(form)->timerId(), id);
  emit form->statusTimer->Tick();
  EXPECT_EQ(form->StatusText(), "");
  emit form->statusTimer->Tick();
  EXPECT_FALSE(form->statusTimer->Enabled());
}

TEST_F(MainWindowTest, RealTimerTicksClearTheLine) {
  // The wiring from the Qt timer to clearStatus, with a short interval instead of ten seconds.
  InnerTimer(form)->setInterval(5);
  // The short interval was set on the inner timer beforehand, so enabling must not put ten seconds
  // back, or the wait below would run out first.
  form->ShowStatus("soon gone");
  // qWaitFor runs the event loop until the condition holds or 5000 ms pass. Two ticks of 5 ms are
  // needed, so it normally returns after about 10 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->statusTimer->Enabled(); }, 5000));
  EXPECT_EQ(form->StatusText(), "");
}

}  // namespace
}  // namespace velmaro::test
