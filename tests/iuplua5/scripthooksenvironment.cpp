// The shell's hooks, installed once for every test of the toolkit binding:
// the HUD reads the shell's camera, ship and turret through them, and the
// script states of these tests carry the toolkit's rows as the program's do.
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
