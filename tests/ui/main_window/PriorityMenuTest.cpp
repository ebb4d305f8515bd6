// The priority menu's check marks follow the level in force.
#include <QAction>

#include "core/WindowTexts.h"
#include "tests/ui/UiFixture.h"

namespace velmaro::test {
namespace {

using PriorityMenuTest = FormTest;

// Triggers the two priority actions in turn and compares the menu marks with the nice values in
// the fake kernel. The privilege is withdrawn only once the low level is in force, so that the
// last trigger is a raise that gets refused.
TEST_F(PriorityMenuTest, TheMarkFollowsTheLevelInForce) {
  EXPECT_TRUE(form->lowPriorityAction->isChecked());
  EXPECT_FALSE(form->normalPriorityAction->isChecked());

  form->normalPriorityAction->trigger();  // "Нормальный"
  EXPECT_TRUE(form->normalPriorityAction->isChecked());
  EXPECT_FALSE(form->lowPriorityAction->isChecked());
  // The mark alone could be wrong, so the thread's own value is checked too.
  EXPECT_EQ(kernel.threads.at(101).nice, 0);
  EXPECT_EQ(form->StatusText(), "");

  form->lowPriorityAction->trigger();  // "Низкий"
  EXPECT_TRUE(form->lowPriorityAction->isChecked());
  EXPECT_FALSE(form->normalPriorityAction->isChecked());
  form->lowPriorityAction->trigger();  // again: its class is set again, nothing visible changes
  EXPECT_TRUE(form->lowPriorityAction->isChecked());
  EXPECT_FALSE(form->normalPriorityAction->isChecked());

  kernel.privileged = false;
  form->normalPriorityAction->trigger();
  EXPECT_TRUE(form->lowPriorityAction->isChecked())
      << "a refused raise leaves the mark on the level in force";
  EXPECT_FALSE(form->normalPriorityAction->isChecked());
  // The refused raise must leave the thread at its idle value, in step with the mark.
  EXPECT_EQ(kernel.threads.at(100).nice, kIdleNice);
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(texts::kNormalPriorityRefused)) << "the refusal is told";
  // The refusal text comes with a running status timer, unlike the silent successful change above.
  EXPECT_TRUE(form->statusTimer->Enabled());
}

}  // namespace
}  // namespace velmaro::test
