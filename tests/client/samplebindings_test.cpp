// The sample's command script binds keys only to what the sample has. The
// sample's scripts register no commands of their own, so what it has is the
// program's: the engine's console commands, the input manager's actions and
// commands, and the session's game commands, registered here as the program
// registers them, before the script is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/base/cvars.h"
#include "client/engineobjects.h"
#include "client/input/configsave.h"
#include "client/input/inputcodes.h"
#include "client/input/inputmanager.h"
#include "client/session/builtincommands.h"
#include "gk/messagetable.h"
#include "objectengine/parametertableloader.h"
#include "tests/client/clienttest.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the log that say a command was not found.
std::vector<std::string> Unfound(const std::vector<std::string>& lines) {
  std::vector<std::string> unfound;
  for (const std::string& line : lines)
    if (line.find("no such command") != std::string::npos) unfound.push_back(line);
  return unfound;
}

class SampleBindings : public clienttest::CommandTest {
 protected:
  void SetUp() override {
    ShutdownGame();
    CommandTest::SetUp();
    ConfigDirty = false;
    ConfigLoaded = false;
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    RegisterConsoleCommands();
    CreateCVarRegistries();
    testing::internal::CaptureStdout();
    m_input = new InputManager();
    m_input->Init();
    testing::internal::GetCapturedStdout();
    RegisterBuiltinCommands();
    log.lines.clear();
  }
  void TearDown() override {
    delete m_input;
    TheInputManager = nullptr;
    DeleteCVarRegistries();
    ShutdownGame();
    DestroyParameterTableLoaders();
    InstallMessageTable(nullptr, 0);
    CommandTest::TearDown();
  }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  InputManager* m_input = nullptr;
};

// Every key and button the script binds names a command or an alias of
// commands the sample has: loading the script finds each one (beyond the
// gamepad's default commands, which any script's loading looks for), and a
// press and release of each bound key (F1 among them, when bound) runs
// without an "Error: no such command".
TEST_F(SampleBindings, EveryBoundKeyRunsACommandTheSampleHas) {
  dir.write("dat/wgaf.cfg.master", "\n");
  ASSERT_EQ(m_input->LoadBindings(), 1);
  const std::vector<std::string> gamepads = Unfound(log.lines);
  m_input->ClearAllBinds();
  log.lines.clear();

  const std::string master = ReadWholeFile(kestest::SourceTreePath("tools/sampledata/dat/wgaf.cfg.master"));
  ASSERT_NE(master.find("bind "), std::string::npos);
  dir.write("dat/wgaf.cfg.master", master);
  ASSERT_EQ(m_input->LoadBindings(), 1);
  for (const std::string& line : Unfound(log.lines))
    EXPECT_NE(std::find(gamepads.begin(), gamepads.end(), line), gamepads.end()) << line;
  // The flight keys of the README are among the bindings.
  for (const char* key : {"w", "s", "a", "d", "q", "e", "x", "v", "Space", "Enter"}) {
    const uint32_t code = ParseInputCode(key);
    ASSERT_NE(code, 0u) << key;
    EXPECT_NE(m_input->FindBind(code), nullptr) << key;
  }

  std::vector<uint32_t> codes;
  for (const BindRecord* record : m_input->m_binds) codes.push_back(record->code);
  ASSERT_GE(codes.size(), 10u);
  for (uint32_t code : codes) {
    SCOPED_TRACE(testing::Message() << "input code 0x" << std::hex << code);
    log.lines.clear();
    m_input->DispatchInputCode(code, 1001);
    m_input->DispatchInputCode(code, 0);
    EXPECT_EQ(Unfound(log.lines), std::vector<std::string>{});
  }
}

}  // namespace
