// Modules load from the one folder beside the running executable, and from nowhere else.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Errors.h"
#include "system/Modules.h"

namespace velmaro {
namespace {

// Loading the sheet module itself is what velmaro-cli's sheet tests do (tests/cli/PublishTest.cpp).
TEST(Modules, FolderIsBesideTheExecutable) {
  EXPECT_EQ(std::filesystem::weakly_canonical(ModuleFolder()),
            std::filesystem::weakly_canonical(std::string(VELMARO_BINARY_DIR) + "/tests/lib/velmaro"));
}

TEST(Modules, RefuseNamesThatLeadElsewhere) {
  for (const char* name :
       {"", ".", "..", "../velmaro/libvelmaro-sheet.so", "/usr/lib/libc.so.6", "sub/x.so"}) {
    EXPECT_THROW(Module::Get(name), Error) << name;
  }
  try {
    Module::Get("libvelmaro-missing.so");
    FAIL();
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Cannot load the module \"" + ModuleFolder() + "/libvelmaro-missing.so\". ", 0), 0u)
        << text;
  }
}

}  // namespace
}  // namespace velmaro
