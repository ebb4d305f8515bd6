// The application font that start-up installs, for every widget test.
#include <gtest/gtest.h>

#include "platform/widgets/Application.h"

namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { velmaro::ui::InstallApplicationFont(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
