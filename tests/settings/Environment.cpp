// The application font that start-up installs, for every test of the settings window.
#include <gtest/gtest.h>

#include "platform/widgets/Application.h"

namespace {

class SettingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { velmaro::ui::InstallApplicationFont(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

}  // namespace
