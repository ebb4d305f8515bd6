// The settings window: layout, opening, the proportional link, the threshold and closing, driven through
// "Настройка" with real key and mouse events.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "tests/ui/settings_window/SettingsFixture.h"
#include "widgets/SpinEdit.h"

namespace velmaro::test {
namespace {

// Green pixels (and no grey ones) in the normal glyph, grey ones only in the disabled twin.
void ExpectGlyphs(const QIcon& icon) {
  // Both pictures come from the same icon at the size the buttons use, so the normal and disabled
  // glyphs are compared pixel for pixel in one pass over 18 x 18.
  const QImage normal = icon.pixmap(18, 18, QIcon::Normal).toImage();
  const QImage disabled = icon.pixmap(18, 18, QIcon::Disabled).toImage();
  ASSERT_EQ(normal.size(), QSize(18, 18));
  int green = 0, grey = 0, coloured = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      const QRgb n = normal.pixel(x, y), d = disabled.pixel(x, y);
      // Green must beat twice red and twice blue by more than 20: (0, 128, 0) counts because 128 >
      // 20, while (128, 128, 128) fails 128 > 276. The 20 keeps near-black pixels with a slight
      // tint out.
      if (qAlpha(n) == 255 && qGreen(n) > 2 * qRed(n) + 20 && qGreen(n) > 2 * qBlue(n) + 20) ++green;
      // Equal channels from 200 upwards, white among them, count neither here nor as coloured, so
      // light highlights in the disabled glyph are allowed but prove nothing.
      if (qAlpha(d) == 255 && qRed(d) == qGreen(d) && qGreen(d) == qBlue(d) && qRed(d) < 200) ++grey;
      if (qAlpha(d) == 255 && !(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d))) ++coloured;
    }
  EXPECT_GT(green, 15);
  EXPECT_GT(grey, 15);
  EXPECT_EQ(coloured, 0);
}

// No picture is loaded and the window is never opened here, so the values checked are those the
// window has straight from start-up.
TEST_F(SettingsTest, LayoutIsTheDesignsPlaceByPlace) {
  SettingsWindow& f = *form_;
  EXPECT_EQ(f.windowTitle(), "Настройка");
  EXPECT_EQ(f.minimumSize(), QSize(225, 195));
  EXPECT_EQ(f.maximumSize(), QSize(225, 195));
  const Qt::WindowFlags flags = f.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  const struct {
    QWidget* control;
    QWidget* parent;
    QRect place;  // an empty size: a label sized by its text
    QString text;
  } controls[] = {
      {f.sizeBox, &f, {8, 8, 209, 73}, "Размер изображения"},
      {f.widthLabel, f.sizeBox, {8, 20, 0, 0}, "X"},
      {f.widthField, f.sizeBox, {24, 16, 57, 22}, "1"},
      {f.heightLabel, f.sizeBox, {8, 45, 0, 0}, "Y"},
      {f.heightField, f.sizeBox, {24, 40, 57, 22}, "1"},
      {f.blurLabel, f.sizeBox, {88, 18, 109, 13}, "Размытость         max"},
      {f.blurSlider, f.sizeBox, {88, 32, 113, 29}, ""},
      {f.thresholdBox, &f, {8, 88, 209, 65}, "Чувствительность к чёрному"},
      {f.thresholdSlider, f.thresholdBox, {8, 16, 193, 33}, ""},
      {f.minLabel, f.thresholdBox, {8, 48, 0, 0}, "Min"},
      {f.thresholdLabel, f.thresholdBox, {96, 48, 0, 0}, "127"},
      {f.maxLabel, f.thresholdBox, {176, 48, 0, 0}, "Max"},
      {f.applyButton, &f, {120, 160, 97, 27}, "Применить"},
      {f.defaultsButton, &f, {8, 160, 105, 27}, "По умолчанию"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(c.control->parentWidget(), c.parent);
    // A place of width and height 0 is an empty rectangle. Such a label's size depends on the
    // font, so only its corner is compared; the others must match in full.
    if (c.place.isEmpty()) {
      EXPECT_EQ(c.control->pos(), c.place.topLeft());
    } else {
      EXPECT_EQ(c.control->geometry(), c.place);
    }
    // The sliders match none of the casts below and leave the text empty, which is why their rows
    // carry "".
    QString text;
    if (auto* box = qobject_cast<QGroupBox*>(c.control)) text = box->title();
    if (auto* label = qobject_cast<QLabel*>(c.control)) text = label->text();
    if (auto* field = qobject_cast<ui::SpinEdit*>(c.control)) text = field->Text();
    if (auto* button = qobject_cast<QPushButton*>(c.control)) text = button->text();
    EXPECT_EQ(text, c.text);
  }

  EXPECT_EQ(f.widthField->MinValue(), 1);
  EXPECT_EQ(f.widthField->MaxValue(), 16000);
  EXPECT_EQ(f.heightField->MinValue(), 1);
  EXPECT_EQ(f.heightField->MaxValue(), 9000);
  const struct {
    QSlider* slider;
    int min, max, value;
    QSlider::TickPosition ticks;
  } sliders[] = {{f.blurSlider, 2, 4, 3, QSlider::TicksBothSides},
                 {f.thresholdSlider, 1, 255, 127, QSlider::TicksBelow}};
  for (const auto& s : sliders) {
    EXPECT_EQ(s.slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(s.slider->minimum(), s.min);
    EXPECT_EQ(s.slider->maximum(), s.max);
    EXPECT_EQ(s.slider->value(), s.value);
    EXPECT_EQ(s.slider->tickPosition(), s.ticks);
  }
  EXPECT_EQ(f.BlurLevel(), 3);
  EXPECT_EQ(f.Threshold(), 127);
  // 0 stands for no size field entered yet; the later tests see 1 for the width field and 2 for
  // the height field.
  EXPECT_EQ(settingsWindow->activeField, 0);

  EXPECT_EQ(f.proportionalBox->parentWidget(), f.sizeBox);
  EXPECT_EQ(f.proportionalBox->text(), "Пропорционально");
  // isHidden() tells a control hidden on its own account from one that is merely unseen because
  // its parent is not shown; isVisible() would be false in both cases.
  EXPECT_TRUE(f.proportionalBox->isHidden());
  EXPECT_TRUE(f.proportionalBox->isChecked());
  EXPECT_FALSE(f.proportionalBox->isEnabled());

  for (QPushButton* button : {f.applyButton, f.defaultsButton}) {
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter typed in a
    // field would then click one of them. Both properties have to be off for the Enter checks of
    // the next test to hold.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    ExpectGlyphs(button->icon());
  }
}

TEST_F(SettingsTest, TabWalksTheControlsInOrderAndEnterOrEscDoNotClose) {
  // A picture is needed: without one the two fields and the blur slider are disabled, and Tab
  // would pass over them.
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    SettingsWindow& f = *form_;
    // The width field stands at both ends of the list, so the last step checks that Tab wraps
    // round from "По умолчанию" to the start.
    const QWidget* order[] = {f.widthField,  f.heightField,    f.blurSlider, f.thresholdSlider,
                              f.applyButton, f.defaultsButton, f.widthField};
    for (const QWidget* expected : order) {
      EXPECT_EQ(Focused(), expected);
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The skip covers Escape as well, so with the focus on "Применить" only the Tab step is
        // checked.
        if (expected == f.applyButton) continue;  // Enter presses a focused button: that one would apply
        Press(key);
        ASSERT_TRUE(f.isVisible()) << key;
      }
      Press(Qt::Key_Tab);
    }
    // Enter presses the focused "По умолчанию"; the window stays.
    f.thresholdSlider->setValue(30);
    // The slider was just moved to 30, so the 127 read below can only come from the button being
    // pressed.
    f.defaultsButton->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    EXPECT_EQ(f.Threshold(), 127);
    EXPECT_TRUE(f.isVisible());
  });
  // The picture keeps its width, so none of the keys above set off a resampling.
  EXPECT_EQ(mainWindow->workingPicture->picture().Get().Width(), 640);
}

TEST_F(SettingsTest, OpensWithThePicturesSizeAndTheWidthFieldEntered) {
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    EXPECT_EQ(form_->widthField->Text(), "640");
    EXPECT_EQ(form_->heightField->Text(), "480");
    EXPECT_TRUE(form_->sizeBox->isEnabled());
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_EQ(settingsWindow->shownWidth, 640);
    EXPECT_EQ(settingsWindow->shownHeight, 480);
    EXPECT_EQ(Focused(), form_->widthField);
    // Entering the field by focus is enough to make it the active one; nothing has been typed yet.
    EXPECT_EQ(settingsWindow->activeField, 1);
    Type("32");  // the whole text was selected: typing replaces it
    EXPECT_EQ(form_->widthField->Text(), "32");
  });
  EXPECT_EQ(dialogs.modalWindows.size(), 1u);
}

// The other side follows each keystroke and is kept within its own bounds at once, while the typed
// field keeps its text until it is left. For 640 x 480, "320" gives 320 * 480 / 640 = 240. For
// "20000" the height would be 15000 and stops at 9000; on leaving, the width becomes 16000, whose
// 12000 again stops at 9000. Fractions are cut off, not rounded: the 1563 x 1563 rows give 569 for
// a value just under 570.
TEST_F(SettingsTest, TypedSizeSetsTheOtherSideAndLeavingBringsItIntoRange) {
  const struct {
    int width, height;
    bool inHeight;  // typed into the height field (after a Tab), else into the width field
    const char* typed;
    bool paste;
    int otherWhileTyping;
    const char* fieldAfterLeaving;
    int otherAfterLeaving;
  } cases[] = {
      {640, 480, false, "320", false, 240, "320", 240},
      {640, 480, true, "120", false, 160, "120", 160},
      {640, 480, false, "0", false, 480, "1", 1},  // no link for 0; the bound 1 then links
      {640, 480, false, "-5", false, 1, "1", 1},
      {640, 480, false, "20000", false, 9000, "16000", 9000},  // no longer proportional at the bounds
      {640, 480, false, "99999999999", true, 9000, "16000", 9000},
      {640, 480, false, "abc", true, 1, "1", 1},  // reads as 1
      {640, 480, false, "-", false, 1, "1", 1},
      {1563, 1563, false, "570", false, 569, "570", 569},  // extended precision falls just below 570
      {1563, 1563, true, "570", false, 569, "570", 569},
      {300, 300, false, "400", false, 400, "400", 400},
      {16, 9, false, "16000", false, 9000, "16000", 9000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " typed " << c.typed);
    // Focus and the active field outlast a closed window, so each case gets fresh windows;
    // otherwise a case typed into the height field would decide where the next one starts.
    TearDown();
    SetUp();
    LoadPicture(Bitmap(c.width, c.height));
    Open([&] {
      ui::SpinEdit* self = c.inHeight ? form_->heightField : form_->widthField;
      ui::SpinEdit* other = c.inHeight ? form_->widthField : form_->heightField;
      if (c.inHeight) Press(Qt::Key_Tab);
      ASSERT_EQ(Focused(), self);
      if (c.paste) {
        Paste(c.typed);
      } else {
        Type(c.typed);
      }
      // Even a value out of range, such as "-5" or "20000", still stands as typed here; only the
      // Tab below brings it into range.
      EXPECT_EQ(self->Text(), c.typed);
      EXPECT_EQ(other->Value(), c.otherWhileTyping);
      Press(Qt::Key_Tab);
      EXPECT_EQ(self->Text(), c.fieldAfterLeaving);
      EXPECT_EQ(other->Value(), c.otherAfterLeaving);
    });
  }
}

// Two ways of emptying are tried: deleting character by character, and selecting all and deleting
// at once. In both, the field goes back to the picture's size and the other side is computed from
// it again.
TEST_F(SettingsTest, AFieldEmptiedGetsItsOpeningValueBack) {
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    Type("320");
    ASSERT_EQ(form_->heightField->Text(), "240");
    // The third Backspace removes the last digit. On the way "32" and "3" were linked too, so the
    // height has to be brought back to 480 from a smaller value.
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Backspace);
    EXPECT_EQ(form_->widthField->Text(), "640");
    EXPECT_EQ(form_->heightField->Text(), "480");  // the width field is the one entered: the link ran again
    Press(Qt::Key_Tab);
    Type("120");
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    EXPECT_EQ(form_->heightField->Text(), "480");
    EXPECT_EQ(form_->widthField->Text(), "640");
  });
}

// Leaving the width field cuts 20000 to 16000 and links the height to 9000. Entering the height
// field must not then link backwards: 9000 * 640 / 480 would turn the width into 12000.
TEST_F(SettingsTest, ClickingTheOtherFieldLeavesTheFirstAtItsBoundBeforeEnteringIt) {
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    Type("20000");
    // The point lies inside the field, which is 57 wide and 22 high, halfway down and near its
    // left edge.
    QTest::mouseClick(form_->heightField, Qt::LeftButton, {}, QPoint(10, 11));
    EXPECT_EQ(Focused(), form_->heightField);
    EXPECT_EQ(settingsWindow->activeField, 2);
    EXPECT_EQ(form_->widthField->Text(), "16000");
    EXPECT_EQ(form_->heightField->Text(), "9000");
  });
}

// Opening bounds each side by itself, without the link: at 20000 x 100 the height stays 100, where
// the link from 16000 would give 80.
TEST_F(SettingsTest, APictureBeyondTheFieldsOpensAtTheirBounds) {
  const struct {
    int width, height;
    const char* shownWidth;
    const char* shownHeight;
  } cases[] = {{20000, 100, "16000", "100"}, {100, 10000, "100", "9000"}};
  for (const auto& c : cases) {
    LoadPicture(Bitmap(c.width, c.height));
    Open([&] {
      EXPECT_EQ(form_->widthField->Text(), c.shownWidth);
      EXPECT_EQ(form_->heightField->Text(), c.shownHeight);
      // What the window records is the bounded size that the fields show, not the size of the
      // picture.
      EXPECT_EQ(settingsWindow->shownWidth, form_->widthField->Value());
      EXPECT_EQ(settingsWindow->shownHeight, form_->heightField->Value());
    });
  }
}

TEST_F(SettingsTest, ReopeningKeepsTheFocusAndActiveSpinButShowsTheNewPicturesOwnSize) {
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    Press(Qt::Key_Tab);
    Type("120");
    // 120 * 640 / 480 = 160. The window is then closed without "Применить", so this size is
    // dropped.
    ASSERT_EQ(form_->widthField->Text(), "160");
    form_->close();
  });
  LoadPicture(Bitmap(300, 500));
  Open([&] {
    EXPECT_EQ(form_->widthField->Text(), "300");
    EXPECT_EQ(form_->heightField->Text(), "500");
    EXPECT_EQ(Focused(), form_->heightField);
    EXPECT_EQ(settingsWindow->activeField, 2);
    Type("250");
    // 250 * 300 / 500 = 150, from the new picture's sides; the old ones would give 333.
    EXPECT_EQ(form_->widthField->Text(), "150");
  });
}

TEST_F(SettingsTest, WithoutAPictureOnlyTheThresholdAndTheButtonsWork) {
  // Moved away from its initial 3 so that the check after "По умолчанию" can tell an untouched
  // blur level from a reset one.
  form_->blurSlider->setValue(4);
  Open([&] {
    EXPECT_EQ(mainWindow->StatusText(), texts::kNoPictureSomeDisabled);
    EXPECT_TRUE(mainWindow->statusTimer->Enabled());
    // The casts give the braced list a single element type, which the loop needs because the
    // controls are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(form_->widthField), static_cast<QWidget*>(form_->heightField),
                       static_cast<QWidget*>(form_->blurSlider)})
      EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(form_->widthField->Text(), "1");
    EXPECT_EQ(form_->heightField->Text(), "1");
    // With the first three controls of the tab order disabled, the threshold slider is the first
    // that can take the focus.
    EXPECT_EQ(Focused(), form_->thresholdSlider);
    EXPECT_EQ(settingsWindow->activeField, 0);
    Press(Qt::Key_Right);
    EXPECT_EQ(form_->thresholdLabel->text(), "128");
    QTest::mouseClick(form_->defaultsButton, Qt::LeftButton);
    EXPECT_EQ(form_->Threshold(), 127);
    EXPECT_EQ(form_->BlurLevel(), 4);
    form_->close();
    EXPECT_EQ(mainWindow->StatusText(), "");  // cleared at once on closing
  });
  // "Применить" finds the values it recorded and changes nothing.
  Open([&] { QTest::mouseClick(form_->applyButton, Qt::LeftButton); });
  EXPECT_TRUE(mainWindow->workingPicture->picture().Get().IsEmpty());
  // A reduction leaves the former picture in the scratch picture, so an empty one shows that no
  // such work was begun.
  EXPECT_TRUE(mainWindow->scratchPicture->picture().HoldsNothing());
  EXPECT_EQ(form_->result(), 1);
}

TEST_F(SettingsTest, ThresholdFollowsTheSliderAndLastsAcrossOpenings) {
  LoadPicture(Bitmap(640, 480));
  Open([&] {
    form_->thresholdSlider->setFocus(Qt::TabFocusReason);
    // End moves the slider to its maximum, 255, and the label must follow the keyboard just as it
    // follows setValue() below.
    Press(Qt::Key_End);
    EXPECT_EQ(form_->thresholdLabel->text(), "255");
    form_->thresholdSlider->setValue(200);
    EXPECT_EQ(form_->thresholdLabel->text(), "200");
    form_->thresholdSlider->setValue(999);  // brought into the range
    EXPECT_EQ(form_->thresholdLabel->text(), "255");
    form_->thresholdSlider->setValue(200);
    form_->blurSlider->setValue(2);
    form_->close();
  });
  Open([&] {
    EXPECT_EQ(form_->Threshold(), 200);
    EXPECT_EQ(form_->BlurLevel(), 2);
    EXPECT_EQ(Focused(), form_->thresholdSlider);  // the control that had the focus last
    // Three steps back through the tab order: blur slider, height field, width field.
    Press(Qt::Key_Backtab);
    Press(Qt::Key_Backtab);
    Press(Qt::Key_Backtab);
    ASSERT_EQ(Focused(), form_->widthField);
    Type("320");
    QTest::mouseClick(form_->defaultsButton, Qt::LeftButton);  // "По умолчанию": the threshold only
    EXPECT_EQ(form_->Threshold(), 127);
    EXPECT_EQ(form_->thresholdLabel->text(), "127");
    EXPECT_EQ(form_->BlurLevel(), 2);
    // The typed size outlives the click on the button: 320 and its linked 240 stay in the fields,
    // still unapplied.
    EXPECT_EQ(form_->widthField->Text(), "320");
    EXPECT_EQ(form_->heightField->Text(), "240");
    form_->close();
  });
}

TEST_F(SettingsTest, BothWaysOfClosingEmptyTheStatusLineAndStartTimer1) {
  LoadPicture(Bitmap(64, 48));
  for (bool apply : {false, true}) {
    mainWindow->SetStatusText("Матрица готова.");
    // Setting the status text does not start the timer by itself, so finding it enabled afterwards
    // is the work of opening and closing the window.
    ASSERT_FALSE(mainWindow->statusTimer->Enabled());
    Open([&] {
      if (apply) {
        QTest::mouseClick(form_->applyButton, Qt::LeftButton);
      } else {
        form_->close();
      }
      EXPECT_FALSE(form_->isVisible());
    });
    EXPECT_EQ(mainWindow->StatusText(), "");
    EXPECT_TRUE(mainWindow->statusTimer->Enabled());
    // The result tells the two ways apart: 1 after "Применить", even with the size unchanged, and
    // 0 after a plain close.
    EXPECT_EQ(form_->result(), apply ? 1 : 0);
    // Both passes share one window, so the timer is switched off here for the check at the top of
    // the next pass.
    mainWindow->statusTimer->SetEnabled(false);
  }
}

}  // namespace
}  // namespace velmaro::test
