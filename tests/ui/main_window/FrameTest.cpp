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

class FrameTest : public FormTest {
 protected:
  // A test operation in the shape of the real ones: start, then the frame.
  void Start(int barMax) {
    Unit1::PosY = 0;
    form->ProgressBar1->SetPosition(0);
    form->ProgressBar1->SetMax(barMax);
  }
  // Runs `action` inside the pump of the row that has `y` done.
  void DuringPumpOfRow(int y, std::function<void()> action) { pumpActions[y] = std::move(action); }

  TForm1::LongOperation Recording(ui::ProgressStep step = ui::ProgressStep::AddOne) {
    TForm1::LongOperation op;
    op.progress = step;
    op.row = [this](int y, int width) {
      rows.push_back({y, width, Unit1::PosX});
      if (auto action = pumpActions.find(y); action != pumpActions.end())
        QTimer::singleShot(0, form, [action = action->second] { ui::RunGuarded(action); });
    };
    op.afterPump = [this] { events.push_back("after pump " + std::to_string(Unit1::PosY)); };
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
  form->Image1->picture().Assign(Filled(5, 4, kWhite));
  Start(4);
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows, (std::vector<RowCall>{{0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {3, 5, 0}}));
  EXPECT_EQ(events, (std::vector<std::string>{"after pump 1", "after pump 2", "after pump 3", "after pump 4",
                                              "end"}));
  EXPECT_EQ(Unit1::PosY, 4);
  EXPECT_EQ(Unit1::PosX, 5);
  EXPECT_EQ(form->ProgressBar1->Position(), 4);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
}

TEST_F(FrameTest, BarPositionsBeyondTheRangeShowFull) {
  form->Image1->picture().Assign(Filled(2, 3, kWhite));
  Start(3);
  std::vector<int> positions;
  auto op = Recording(ui::ProgressStep::RowsDonePlusOne);
  op.afterPump = [&] { positions.push_back(form->ProgressBar1->Position()); };
  form->RunLongOperation(op);
  EXPECT_EQ(positions, (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(form->ProgressBar1->value(), form->ProgressBar1->maximum()) << "the Qt bar shows full, not empty";

  form->ProgressBar1->SetMax(0);  // a picture of no rows
  EXPECT_EQ(form->ProgressBar1->Position(), 0);
  EXPECT_NE(form->ProgressBar1->minimum(), form->ProgressBar1->maximum()) << "no busy indicator";
}

TEST_F(FrameTest, HeightIsReadBeforeEveryRowAndWidthAtEveryRowStart) {
  form->Image1->picture().Assign(Filled(3, 5, kWhite));
  Start(5);
  auto op = Recording();
  const auto record = op.row;
  op.row = [&](int y, int width) {
    record(y, width);
    if (y == 1) form->Image1->picture().Get().SetSize(2, 3);
  };
  form->RunLongOperation(op);
  EXPECT_EQ(rows, (std::vector<RowCall>{{0, 3, 0}, {1, 3, 0}, {2, 2, 0}}));
  EXPECT_EQ(Unit1::PosY, 3);
  EXPECT_EQ(Unit1::PosX, 2);
}

TEST_F(FrameTest, RowsOfNoColumnsLeavePosXAlone) {
  form->Image1->picture().Assign(Bitmap(0, 3));
  Unit1::PosX = 7;
  Start(3);
  form->RunLongOperation(Recording());
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Unit1::PosY, 3);
  EXPECT_EQ(Unit1::PosX, 7);
  EXPECT_EQ(events.back(), "end");
}

TEST_F(FrameTest, StopEndsAfterTheCurrentRowAndTheEndStillRuns) {
  form->Image1->picture().Assign(Filled(4, 6, kWhite));
  Start(6);
  dialogs.onMessage = [&](const FakeDialogs::Shown& shown) {
    events.push_back("message " + shown.text.toStdString());
    EXPECT_EQ(form->ProgressBar1->Position(), 0) << "the bar drops before the warning";
  };
  DuringPumpOfRow(1, [&] { form->BitBtn3->click(); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows.size(), 2u) << "rows finished before the press stay finished; no more are started";
  EXPECT_EQ(events, (std::vector<std::string>{"after pump 1", "message Прервано!", "after pump 6", "end"}));
  EXPECT_EQ(form->ProgressBar1->Position(), 0);
  EXPECT_EQ(Unit1::PosY, 6);
  EXPECT_EQ(Unit1::PosX, 3);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kMatrixReady));
}

TEST_F(FrameTest, EscDuringAnOperationStopsItLikeTheButton) {
  ASSERT_TRUE(Activate());
  form->Image1->picture().Assign(Filled(4, 6, kWhite));
  Start(6);
  DuringPumpOfRow(2, [&] { PressKey(form, Qt::Key_Escape); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kStopped)});
  EXPECT_EQ(form->ProgressBar1->Position(), 0);
}

TEST_F(FrameTest, StopWithNoOperationMovesTheCursorAndWarns) {
  form->ProgressBar1->SetPosition(40);
  form->ShowStatus("kept");
  form->BitBtn3->click();
  EXPECT_EQ(form->ProgressBar1->Position(), 0);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kStopped)});
  EXPECT_EQ(Unit1::PosY, 0) << "an empty slot reads as 0 x 0";
  EXPECT_EQ(Unit1::PosX, -1);
  EXPECT_EQ(form->StatusText(), "kept");

  form->Image1->picture().Assign(Filled(7, 9, kWhite));
  form->BitBtn3->click();
  EXPECT_EQ(Unit1::PosY, 9);
  EXPECT_EQ(Unit1::PosX, 6);
}

TEST_F(FrameTest, CommandsThatWouldDisturbTheOperationAreRefusedUntilItEnds) {
  form->Image1->picture().Assign(Filled(4, 3, kBlack));
  form->Image3->picture().Assign(Filled(2, 2, kWhite));
  Start(3);
  const std::vector<QObject*> refused = {form->BitBtn1,      form->BitBtn2, form->SpeedButton1,
                                         form->SpeedButton3, form->N4,      form->N5,
                                         form->N8,           form->N11,     form->N12};
  const std::vector<QObject*> usable = {form->BitBtn3, form->SpeedButton2, form->N9,  form->N14,
                                        form->N15,     form->N110,         form->N17, form->N2};
  auto enabled = [](QObject* control) {
    if (auto* widget = qobject_cast<QWidget*>(control)) return widget->isEnabled();
    return qobject_cast<QAction*>(control)->isEnabled();
  };
  bool checked = false;
  DuringPumpOfRow(0, [&] {
    checked = true;
    for (QObject* control : refused) EXPECT_FALSE(enabled(control)) << control->objectName().toStdString();
    for (QObject* control : usable) EXPECT_TRUE(enabled(control)) << control->objectName().toStdString();
    // Reached past the disabled control (a signal from elsewhere): still nothing happens.
    emit form->SpeedButton3->clicked();
    EXPECT_EQ(form->Image1->picture().Get().Width(), 4);
    form->N12->trigger();
    EXPECT_TRUE(dialogs.modalWindows.empty());
    // Mode re-enables BitBtn2 only once the operation is over.
    form->N110->trigger();
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    // These work.
    form->N17->trigger();
    emit form->SpeedButton2->clicked();
  });
  form->RunLongOperation(Recording());
  ASSERT_TRUE(checked);
  EXPECT_EQ(dialogs.aboutOwners.size(), 1u);
  EXPECT_EQ(form->Image3->picture().Get().Width(), 4) << "keeping a copy worked during the operation";
  for (QObject* control : refused) EXPECT_TRUE(enabled(control)) << control->objectName().toStdString();
  emit form->SpeedButton3->clicked();
  EXPECT_EQ(form->Image1->picture().Get().Width(), 4);
}

TEST_F(FrameTest, AnErrorEndsTheOperationWithoutItsEndAndFreesTheCommands) {
  form->Image1->picture().Assign(Filled(4, 3, kBlack));
  Start(3);
  auto op = Recording();
  op.row = [](int y, int) {
    if (y == 1) throw Error("'x' is not a valid integer value");
  };
  ui::RunGuarded([&] { form->RunLongOperation(op); });
  EXPECT_EQ(dialogs.appErrors, std::vector<QString>{"'x' is not a valid integer value."});
  EXPECT_EQ(events, std::vector<std::string>{"after pump 1"});
  EXPECT_EQ(Unit1::PosY, 1);
  EXPECT_FALSE(form->OperationRunning());
  EXPECT_TRUE(form->BitBtn1->isEnabled());
}

// The cells written before a failing one are in the picture, so its box must show them.
TEST_F(FrameTest, AFailingRowStillRepaintsThePicture) {
  form->BitBtn3->setFocus();  // a focus that moves would repaint the client area
  for (int failing : {0, 2}) {
    SCOPED_TRACE(failing);
    form->Image1->picture().Assign(Filled(4, 3, kWhite));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Image1->PaintCount() > 0; }, 5000));
    QTest::qWait(2 * ui::PictureBox::kRedrawIntervalMs);  // no redraw left pending from before
    Start(3);
    auto op = Recording();
    op.changesPicture = true;
    op.row = [&](int y, int) {
      form->Image1->picture().Get().SetPixel(0, y, kBlack);
      if (y == failing) throw Error("'a' is not a valid integer value");
    };
    ui::RunGuarded([&] { form->RunLongOperation(op); });
    const int paints = form->Image1->PaintCount();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Image1->PaintCount() > paints; }, 5000));
  }
}

// Disabling the focused button must not leave Enter on "Стоп" once the operation is over; a button the
// user chose during the operation keeps the focus.
TEST_F(FrameTest, TheFocusComesBackWhenTheOperationEnds) {
  ASSERT_TRUE(Activate());
  form->Image1->picture().Assign(Filled(2, 3, kWhite));
  for (QPushButton* button : {form->BitBtn1, form->BitBtn2}) {
    button->setFocus();
    Start(3);
    DuringPumpOfRow(0, [&] { EXPECT_NE(QApplication::focusWidget(), form->BitBtn3); });
    form->RunLongOperation(Recording());
    EXPECT_EQ(QApplication::focusWidget(), button) << button->objectName().toStdString();
  }
  PressKey(form, Qt::Key_Return);  // "Раскодить", which finds no matrix
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{QString::fromUtf8(texts::kNoMatrix)});

  form->BitBtn1->setFocus();
  Start(3);
  rows.clear();
  DuringPumpOfRow(1, [&] { form->BitBtn3->setFocus(); });
  form->RunLongOperation(Recording());
  EXPECT_EQ(QApplication::focusWidget(), form->BitBtn3);
}

TEST_F(FrameTest, ClosingDuringAnOperationWaitsForItsEnd) {
  form->Image1->picture().Assign(Filled(2, 4, kWhite));
  Start(4);
  DuringPumpOfRow(0, [&] { form->N2->trigger(); });
  auto op = Recording();
  op.afterPump = [&] { EXPECT_TRUE(form->isVisible()) << "the window stays while rows remain"; };
  form->RunLongOperation(op);
  EXPECT_EQ(events.back(), "end");
  EXPECT_EQ(Unit1::PosY, 4) << "closing does not stop the operation";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
}

}  // namespace
}  // namespace velmaro::test
