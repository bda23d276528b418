// The script layer's tests check the whole state InitLua makes, which
// carries the toolkit binding's rows and its table iup. The binding's own
// extensions are installed for them; made without the toolkit's native
// layer, their states get the empty table iup a tool's state gets. The
// shell's ResetIup is the shell's tests' to check.
#include <gtest/gtest.h>

#include "iuplua5/toolkitextensions.h"
#include "lua/scriptextensions.h"

namespace {

class ToolkitExtensions : public testing::Environment {
 public:
  void SetUp() override {
    ScriptExtensions extensions;
    AddToolkitScriptExtensions(extensions);
    SetScriptExtensions(&extensions);
  }
};

[[maybe_unused]] testing::Environment* const kToolkitExtensions =
    testing::AddGlobalTestEnvironment(new ToolkitExtensions);

}  // namespace
