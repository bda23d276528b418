// The shell's hooks, installed once for every test of the shell: its tests
// make script states and draw the HUD without RunGame, which installs them
// in the program.
#include <gtest/gtest.h>

#include "client/scripthooks.h"

namespace {

class ScriptHooksEnvironment : public testing::Environment {
 public:
  void SetUp() override { RegisterScriptHooks(); }
};

[[maybe_unused]] testing::Environment* const kScriptHooks =
    testing::AddGlobalTestEnvironment(new ScriptHooksEnvironment);

}  // namespace
