// Modules load from the one folder beside the running executable, and from nowhere else.
#include "platform/Modules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Errors.h"
#include "sheet/Sheet.h"

namespace velmaro {
namespace {

TEST(Modules, LoadFromTheFolderBesideTheExecutable) {
  // The test programs sit in build/tests/, as velmaro-cli sits in build/cli/.
  EXPECT_EQ(std::filesystem::weakly_canonical(ModuleFolder()),
            std::filesystem::weakly_canonical(std::string(VELMARO_BINARY_DIR) + "/lib/velmaro"));
  const Module& sheet = Module::Get(sheet::kModuleFile);
  EXPECT_EQ(&sheet, &Module::Get(sheet::kModuleFile));  // loaded once
  EXPECT_NE(sheet.FunctionNamed<sheet::RenderSheetFunction>(sheet::kRenderEntry), nullptr);
  try {
    sheet.Symbol("no_such_entry");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "The module \"" + sheet.Path() + "\" has no no_such_entry");
  }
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
