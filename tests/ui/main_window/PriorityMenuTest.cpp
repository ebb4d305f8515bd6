// The priority menu's check marks follow the level in force.
#include <QAction>

#include "core/WindowTexts.h"
#include "tests/ui/UiFixture.h"

namespace velmaro::test {
namespace {

using PriorityMenuTest = FormTest;

TEST_F(PriorityMenuTest, TheMarkFollowsTheLevelInForce) {
  EXPECT_TRUE(form->N15->isChecked());
  EXPECT_FALSE(form->N14->isChecked());

  form->N14->trigger();  // "Нормальный"
  EXPECT_TRUE(form->N14->isChecked());
  EXPECT_FALSE(form->N15->isChecked());
  EXPECT_EQ(kernel.threads.at(101).nice, 0);
  EXPECT_EQ(form->StatusText(), "");

  form->N15->trigger();  // "Низкий"
  EXPECT_TRUE(form->N15->isChecked());
  EXPECT_FALSE(form->N14->isChecked());
  form->N15->trigger();  // again: its class is set again, nothing visible changes
  EXPECT_TRUE(form->N15->isChecked());
  EXPECT_FALSE(form->N14->isChecked());

  kernel.privileged = false;
  form->N14->trigger();
  EXPECT_TRUE(form->N15->isChecked()) << "a refused raise leaves the mark on the level in force";
  EXPECT_FALSE(form->N14->isChecked());
  EXPECT_EQ(kernel.threads.at(100).nice, kIdleNice);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kNormalPriorityRefused)) << "the refusal is told";
  EXPECT_TRUE(form->Timer1->Enabled());
}

}  // namespace
}  // namespace velmaro::test
