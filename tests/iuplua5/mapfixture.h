#pragma once
// The navigation map on the engine's widgets: the tests' font and recording
// driver, a Lua state with the gvector class installed as the one state, a
// working folder holding the map scripts of tests/data/maps under "maps/",
// and the effect definition "map_bg_info" asking for ".png" backgrounds.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/widgets/cmdtarget.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"
#include "tests/iup/enginefixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace maptest {

// The commands a map sends, one "code key" line each (a click adds the
// key code that clicked).
struct CommandLog : CmdTarget {
  std::vector<std::string> seen;
  void HandleCommand(CmdId, int32_t code, const CmdData* data) override {
    std::string line = std::to_string(code) + " " + std::to_string(data ? data->words[0] : 0);
    if (data && data->words[1]) line += " " + std::to_string(data->words[1]);
    seen.push_back(line);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(seen);
    return taken;
  }
};

class MapTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_chdir = std::make_unique<kestest::ScopedChdir>(m_dir.path());
    for (const char* name : {"universe.lua", "sector.lua"})
      m_dir.write(std::string("maps/") + name, kestest::TestData(std::string("maps/") + name));
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterGVectorClass(L);
    lua_settop(L, 0);
    m_oldState = LuaState;
    LuaState = L;
    m_oldInfo = g_fxinfo;
    g_fxinfo = &info;
    info.AddScriptEntry("FXMat", "map_bg_info", nullptr, nullptr);
    info.AddScriptEntry("FXMat", "map_bg_info", "fileExtension", "png");
  }
  void TearDown() override {
    g_fxinfo = m_oldInfo;
    LuaState = m_oldState;
    lua_close(L);
    m_chdir.reset();
    EngineTest::TearDown();
  }
  // Writes a file of the working folder.
  void Write(const std::string& name, const std::string& text) { m_dir.write(name, text); }

  lua_State* L = nullptr;
  FXInfo info;

 private:
  kestest::TempDir m_dir;
  std::unique_ptr<kestest::ScopedChdir> m_chdir;
  lua_State* m_oldState = nullptr;
  FXInfo* m_oldInfo = nullptr;
};

}  // namespace maptest
