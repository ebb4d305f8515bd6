// What the windows look like: frames through their captions, visible small buttons, Qt's texts in Russian.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <algorithm>

#include "tests/ui/UiFixture.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/Dialogs.h"

namespace velmaro::test {
namespace {

using LookTest = FormTest;

QStyleOptionGroupBox OptionOf(const QGroupBox& box) {
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return option;
}

// Pixels of `image` in `area` that differ from `background`.
int Differing(const QImage& image, QRect area, QRgb background) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) != background;
  return count;
}

// The layouts place their controls for a frame line through the middle of the caption.
TEST_F(LookTest, GroupFramesRunThroughTheirCaptionsAndHoldTheirControls) {
  for (QWidget* window : {static_cast<QWidget*>(form), static_cast<QWidget*>(settingsWindow)}) {
    window->show();
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
      SCOPED_TRACE(box->objectName().toStdString());
      const QStyleOptionGroupBox option = OptionOf(*box);
      const QRect label =
          box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
      const int lineY = box->fontMetrics().height() / 2;
      const QImage image = box->grab().toImage();
      const QRgb background = image.pixel(box->width() - 2, 0);  // above the frame
      const int from = label.isEmpty() ? 4 : label.right() + 2;
      const QRect line(from, lineY - 1, box->width() - 4 - from, 3);
      EXPECT_GT(Differing(image, line, background), line.width() / 2) << "no frame line beside the caption";
      // Every control lies inside the frame, below its top line.
      const QRect inside = box->rect().adjusted(1, lineY + 2, -1, -1);
      for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden()) continue;
        EXPECT_TRUE(inside.contains(child->geometry())) << child->objectName().toStdString();
      }
    }
  }
}

// At rest, with neither caption nor picture, each small button still draws its raised border.
TEST_F(LookTest, TheSmallButtonsShowAtRest) {
  for (QToolButton* button : {form->previewButton, form->keepCopyButton, form->restoreCopyButton}) {
    EXPECT_EQ(button->size(), QSize(15, 15));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    const QImage image = button->grab().toImage();
    EXPECT_GT(Differing(image, image.rect(), image.pixel(7, 7)), 20) << button->objectName().toStdString();
  }
}

bool IsRussian(const QString& text) {
  return std::ranges::any_of(text, [](QChar c) { return c.unicode() >= 0x410 && c.unicode() <= 0x44f; });
}

// Qt's own texts are Russian whatever the locale; the texts the program fixes stay as they are.
TEST_F(LookTest, QtSpeaksRussianAroundTheProgramsOwnTexts) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  for (const char* name : {"fileNameLabel", "fileTypeLabel", "lookInLabel"}) {
    const auto* label = dialog.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_TRUE(IsRussian(label->text())) << label->text().toStdString();
  }
  const auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_TRUE(IsRussian(buttons->button(QDialogButtonBox::Cancel)->text()));

  for (ui::MessageKind kind : {ui::MessageKind::Warning, ui::MessageKind::Error}) {
    const auto box = ui::CreateMessageBox(kind, "Warning", "Прервано!");
    EXPECT_EQ(box->windowTitle(), "Warning");
    const QList<QAbstractButton*> all = box->buttons();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.front()->text(), "OK");
  }
}

}  // namespace
}  // namespace velmaro::test
