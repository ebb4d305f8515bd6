// The long-operation frame: rows, cursor, bar, pump, Stop, and the commands refused while it runs.
#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "tests/ui/UiFixture.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::test {
namespace {

// Drives RunLongOperation with a fake operation whose callbacks log what the frame did, so that
// tests can compare whole sequences. A test assigns the working picture, whose size sets the
// number of rows, calls Start() and hands over what Recording() built. What a user does in mid-run
// is registered by row with DuringPumpOfRow(); the row callback queues it as a zero timer, which
// fires when the frame pumps events after that row. RunLongOperation returns once the operation is
// over, so checks after it see the final cursor, bar, log and focus.
class FrameTest : public FormTest {
 protected:
  // A test operation in the shape of the real ones: start, then the frame.
  void Start(int barMax) {
    // The frame goes on from posY up to the picture's height, so a new operation has to rewind it.
    // posX is left as it was, which the test with rows of no columns relies on.
    mainWindow->posY = 0;
    form->progressBar->SetPosition(0);
    form->progressBar->SetMax(barMax);
  }
  // Runs `action` inside the pump of the row that has `y` done.
  void DuringPumpOfRow(int y, std::function<void()> action) { pumpActions[y] = std::move(action); }

  // The callbacks look at the fixture's members when they are called, so pump actions may also be
  // registered after this. A test may replace single callbacks in the result; a replaced afterPump
  // or end no longer writes to events.
  MainWindow::LongOperation Recording(ui::ProgressStep step = ui::ProgressStep::AddOne) {
    MainWindow::LongOperation op;
    op.progress = step;
    op.row = [this](int y, int width) {
      rows.push_back({y, width, mainWindow->posX});
      // The action must not run inside the row itself: a zero timer leaves it to the next event
      // pump, where a real click would arrive. RunGuarded keeps an exception from passing through
      // Qt's event loop. The action stays in the map, so a later operation of the same test runs
      // it again.
      if (auto action = pumpActions.find(y); action != pumpActions.end())
        QTimer::singleShot(0, form, [action = action->second] { ui::RunGuarded(action); });
    };
    // posY has already moved on by now: the pump after row 0 logs 1, and a Stop pressed in a pump
    // shows as a jump to the height.
    op.afterPump = [this] { events.push_back("after pump " + std::to_string(mainWindow->posY)); };
    op.end = [this] {
      events.push_back("end");
      form->ShowStatus(QString::fromUtf8(texts::kMatrixReady));
    };
    return op;
  }

  struct RowCall {
    int y, width, posXAtStart;
    bool operator==(const RowCall&) const = default;
  };
  std::vector<RowCall> rows;
  std::vector<std::string> events;
  std::map<int, std::function<void()>> pumpActions;
};

TEST_F(FrameTest, RunsEveryRowThenItsEndAndLeavesTheBarFull) {
  form->workingPicture->picture().Assign(Filled(5, 4, kWhite));
  Start(4);
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows, (std::vector<RowCall>{{0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {3, 5, 0}}));
  EXPECT_EQ(events, (std::vector<std::string>{"after pump 1", "after pump 2", "after pump 3", "after pump 4",
                                              "end"}));
  EXPECT_EQ(mainWindow->posY, 4);
  // A full run leaves posX at the width, one past the last column; Stop leaves it at width - 1,
  // which tells the two endings apart.
  EXPECT_EQ(mainWindow->posX, 5);
  EXPECT_EQ(form->progressBar->Position(), 4);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
}

TEST_F(FrameTest, BarPositionsBeyondTheRangeShowFull) {
  form->workingPicture->picture().Assign(Filled(2, 3, kWhite));
  Start(3);
  std::vector<int> positions;
  auto op = Recording(ui::ProgressStep::RowsDonePlusOne);
  op.afterPump = [&] { positions.push_back(form->progressBar->Position()); };
  form->RunLongOperation(op);
  // Rows done plus one gives 2, 3 and 4 for the three rows; the 4 is cut to the maximum of 3.
  EXPECT_EQ(positions, (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(form->progressBar->value(), form->progressBar->maximum()) << "the Qt bar shows full, not empty";

  form->progressBar->SetMax(0);  // a picture of no rows
  EXPECT_EQ(form->progressBar->Position(), 0);
  // QProgressBar shows a busy animation when minimum and maximum are both 0, so the range has to
  // stay non-empty although Position() reports 0.
  EXPECT_NE(form->progressBar->minimum(), form->progressBar->maximum()) << "no busy indicator";
}

TEST_F(FrameTest, HeightIsReadBeforeEveryRowAndWidthAtEveryRowStart) {
  form->workingPicture->picture().Assign(Filled(3, 5, kWhite));
  Start(5);
  auto op = Recording();
  // A copy of the recorder, taken before op.row is replaced; calling op.row from the new callback
  // would make it call itself.
  const auto record = op.row;
  op.row = [&](int y, int width) {
    record(y, width);
    if (y == 1) form->workingPicture->picture().Get().SetSize(2, 3);
  };
  form->RunLongOperation(op);
  // The picture shrinks from 3 x 5 to 2 x 3 inside row 1, which had already been given width 3.
  // Row 2 is the first to get width 2, and row 3 is not started because the height is now 3.
  EXPECT_EQ(rows, (std::vector<RowCall>{{0, 3, 0}, {1, 3, 0}, {2, 2, 0}}));
  EXPECT_EQ(mainWindow->posY, 3);
  EXPECT_EQ(mainWindow->posX, 2);
}

TEST_F(FrameTest, RowsOfNoColumnsLeavePosXAlone) {
  form->workingPicture->picture().Assign(Bitmap(0, 3));
  mainWindow->posX = 7;
  Start(3);
  form->RunLongOperation(Recording());
  // With a width of 0 the row callback is not called at all, yet the rows are still counted, so
  // posY reaches 3 and the end runs.
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(mainWindow->posY, 3);
  EXPECT_EQ(mainWindow->posX, 7);
  EXPECT_EQ(events.back(), "end");
}

TEST_F(FrameTest, StopEndsAfterTheCurrentRowAndTheEndStillRuns) {
  form->workingPicture->picture().Assign(Filled(4, 6, kWhite));
  Start(6);
  dialogs.onMessage = [&](const FakeDialogs::Shown& shown) {
    events.push_back("message " + shown.text.toStdString());
    EXPECT_EQ(form->progressBar->Position(), 0) << "the bar drops before the warning";
  };
  DuringPumpOfRow(1, [&] { form->stopButton->click(); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows.size(), 2u) << "rows finished before the press stay finished; no more are started";
  EXPECT_EQ(events, (std::vector<std::string>{"after pump 1", "message Прервано!", "after pump 6", "end"}));
  EXPECT_EQ(form->progressBar->Position(), 0);
  // Stop ends the run by moving the cursor to the end: posY becomes the height, 6, so no row is
  // left, and posX becomes 4 - 1 = 3.
  EXPECT_EQ(mainWindow->posY, 6);
  EXPECT_EQ(mainWindow->posX, 3);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
}

TEST_F(FrameTest, EscDuringAnOperationStopsItLikeTheButton) {
  ASSERT_TRUE(Activate());
  form->workingPicture->picture().Assign(Filled(4, 6, kWhite));
  Start(6);
  DuringPumpOfRow(2, [&] { PressKey(form, Qt::Key_Escape); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kStopped)});
  EXPECT_EQ(form->progressBar->Position(), 0);
}

TEST_F(FrameTest, StopWithNoOperationMovesTheCursorAndWarns) {
  form->progressBar->SetPosition(40);
  form->ShowStatus("kept");
  form->stopButton->click();
  EXPECT_EQ(form->progressBar->Position(), 0);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kStopped)});
  EXPECT_EQ(mainWindow->posY, 0) << "an empty slot reads as 0 x 0";
  // The same rule as in mid-operation: width - 1 gives -1 for the empty slot, and 7 - 1 = 6 for
  // the picture below.
  EXPECT_EQ(mainWindow->posX, -1);
  EXPECT_EQ(form->StatusText(), "kept");

  form->workingPicture->picture().Assign(Filled(7, 9, kWhite));
  form->stopButton->click();
  EXPECT_EQ(mainWindow->posY, 9);
  EXPECT_EQ(mainWindow->posX, 6);
}

TEST_F(FrameTest, CommandsThatWouldDisturbTheOperationAreRefusedUntilItEnds) {
  form->workingPicture->picture().Assign(Filled(4, 3, kBlack));
  form->copyPicture->picture().Assign(Filled(2, 2, kWhite));
  Start(3);
  const std::vector<QObject*> refused = {
      form->createButton,      form->decodeButton,      form->previewButton,
      form->restoreCopyButton, form->openPictureAction, form->saveMatrixAction,
      form->openMatrixAction,  form->blackWhiteAction,  form->settingsAction};
  const std::vector<QObject*> usable = {
      form->stopButton,        form->keepCopyButton,   form->savePictureAction, form->normalPriorityAction,
      form->lowPriorityAction, form->matrixModeAction, form->aboutAction,       form->exitAction};
  auto enabled = [](QObject* control) {
    if (auto* widget = qobject_cast<QWidget*>(control)) return widget->isEnabled();
    return qobject_cast<QAction*>(control)->isEnabled();
  };
  // Shows that the pump action ran; if it did not, the checks inside it would be skipped and the
  // test would pass without them.
  bool checked = false;
  DuringPumpOfRow(0, [&] {
    checked = true;
    for (QObject* control : refused) EXPECT_FALSE(enabled(control)) << control->objectName().toStdString();
    for (QObject* control : usable) EXPECT_TRUE(enabled(control)) << control->objectName().toStdString();
    // Reached past the disabled control (a signal from elsewhere): still nothing happens.
    emit form->restoreCopyButton->clicked();
    // The copy is 2 wide, so a width of 4 means that nothing was restored. Emitting clicked() goes
    // past the button's disabled state, which click() would respect, so the refusal has to come
    // from behind the button.
    EXPECT_EQ(form->workingPicture->picture().Get().Width(), 4);
    form->settingsAction->trigger();
    EXPECT_TRUE(dialogs.modalWindows.empty());
    // Mode re-enables decodeButton only once the operation is over.
    form->matrixModeAction->trigger();
    EXPECT_FALSE(form->decodeButton->isEnabled());
    // These work.
    form->aboutAction->trigger();
    emit form->keepCopyButton->clicked();
  });
  form->RunLongOperation(Recording());
  ASSERT_TRUE(checked);
  EXPECT_EQ(dialogs.aboutOwners.size(), 1u);
  EXPECT_EQ(form->copyPicture->picture().Get().Width(), 4) << "keeping a copy worked during the operation";
  for (QObject* control : refused) EXPECT_TRUE(enabled(control)) << control->objectName().toStdString();
  emit form->restoreCopyButton->clicked();
  EXPECT_EQ(form->workingPicture->picture().Get().Width(), 4);
}

TEST_F(FrameTest, AnErrorEndsTheOperationWithoutItsEndAndFreesTheCommands) {
  form->workingPicture->picture().Assign(Filled(4, 3, kBlack));
  Start(3);
  auto op = Recording();
  op.row = [](int y, int) {
    if (y == 1) throw Error("'x' is not a valid integer value");
  };
  ui::RunGuarded([&] { form->RunLongOperation(op); });
  EXPECT_EQ(dialogs.appErrors, std::vector<QString>{"'x' is not a valid integer value."});
  EXPECT_EQ(events, std::vector<std::string>{"after pump 1"});
  // The failing row is not counted: posY stays at 1, the row that threw.
  EXPECT_EQ(mainWindow->posY, 1);
  EXPECT_FALSE(form->OperationRunning());
  EXPECT_TRUE(form->createButton->isEnabled());
}

// The cells written before a failing one are in the picture, so its box must show them.
TEST_F(FrameTest, AFailingRowStillRepaintsThePicture) {
  form->stopButton->setFocus();  // a focus that moves would repaint the client area
  for (int failing : {0, 2}) {
    SCOPED_TRACE(failing);
    form->workingPicture->picture().Assign(Filled(4, 3, kWhite));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->workingPicture->PaintCount() > 0; }, 5000));
    QTest::qWait(2 * ui::PictureBox::kRedrawIntervalMs);  // no redraw left pending from before
    Start(3);
    auto op = Recording();
    op.changesPicture = true;
    op.row = [&](int y, int) {
      form->workingPicture->picture().Get().SetPixel(0, y, kBlack);
      if (y == failing) throw Error("'a' is not a valid integer value");
    };
    ui::RunGuarded([&] { form->RunLongOperation(op); });
    // Counted after the operation has returned, so only a repaint that comes later from the event
    // loop satisfies the wait.
    const int paints = form->workingPicture->PaintCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->workingPicture->PaintCount() > paints; }, 5000));
  }
}

// Disabling the focused button must not leave Enter on "Стоп" once the operation is over; a button the
// user chose during the operation keeps the focus.
TEST_F(FrameTest, TheFocusComesBackWhenTheOperationEnds) {
  ASSERT_TRUE(Activate());
  form->workingPicture->picture().Assign(Filled(2, 3, kWhite));
  for (QPushButton* button : {form->createButton, form->decodeButton}) {
    button->setFocus();
    Start(3);
    DuringPumpOfRow(0, [&] { EXPECT_NE(QApplication::focusWidget(), form->stopButton); });
    form->RunLongOperation(Recording());
    EXPECT_EQ(QApplication::focusWidget(), button) << button->objectName().toStdString();
  }
  // The loop ended with the focus on decodeButton. Had it been on Stop, the message would be
  // kStopped instead of kNoMatrix.
  PressKey(form, Qt::Key_Return);  // "Раскодить", which finds no matrix
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kNoMatrix)});

  form->createButton->setFocus();
  Start(3);
  rows.clear();
  // The row 0 action from the loop is still registered and runs once more; its check holds because
  // the focus moves to Stop only after row 1.
  DuringPumpOfRow(1, [&] { form->stopButton->setFocus(); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(QApplication::focusWidget(), form->stopButton);
}

TEST_F(FrameTest, ClosingDuringAnOperationWaitsForItsEnd) {
  form->workingPicture->picture().Assign(Filled(2, 4, kWhite));
  Start(4);
  // Exit is asked for after the first of four rows, so a close that took effect at once would fail
  // the visibility check after that very pump.
  DuringPumpOfRow(0, [&] { form->exitAction->trigger(); });
  auto op = Recording();
  op.afterPump = [&] { EXPECT_TRUE(form->isVisible()) << "the window stays while rows remain"; };
  form->RunLongOperation(op);
  EXPECT_EQ(events.back(), "end");
  EXPECT_EQ(mainWindow->posY, 4) << "closing does not stop the operation";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
}

}  // namespace
}  // namespace velmaro::test
