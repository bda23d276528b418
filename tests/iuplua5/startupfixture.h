#pragma once
// The toolkit's whole start-up in a Lua state, on the engine's widgets: a
// folder holding "lua/iup/iuplua.lua" and "constants.lua" (the tests'
// recording scripts from tests/data) and whatever element scripts a test
// adds is the working directory; Open runs OpenIupLibraries, the fixture's
// end CloseIupLibraries.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "lua/scriptlibraries.h"
#include "tests/iup/enginefixture.h"
#include "tests/iuplua5/bindingfixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace startuptest {

class StartupTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_chdir = std::make_unique<kestest::ScopedChdir>(m_dir.path());
    Script("iuplua.lua", kestest::TestData("lua/iup/iuplua.lua"));
    Script("constants.lua", kestest::TestData("lua/iup/constants.lua"));
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override {
    if (m_open) CloseIupLibraries(L);
    lua_close(L);
    m_chdir.reset();
    EngineTest::TearDown();
  }
  // Writes the script "lua/iup/<name>".
  void Script(const std::string& name, const std::string& text) { m_dir.write("lua/iup/" + name, text); }
  // Handles compare equal when they stand for one element, as the game's
  // scripts make them.
  void Open() {
    OpenIupLibraries(L);
    m_open = true;
    Run("if iup.iupluaSetMethod then iup.iupluaSetMethod('iup handle', '__eq', iup.iupluaCompareIhandle) end");
  }
  std::string Run(const std::string& code) { return bindingtest::RunChunk(L, code); }
  // The element whose handle the Lua global holds; null for anything else.
  Ihandle* Global(const char* name) {
    lua_getglobal(L, name);
    Ihandle* element = iupluaTestIhandle(L, -1);
    lua_pop(L, 1);
    return element;
  }

  lua_State* L = nullptr;

 private:
  kestest::TempDir m_dir;
  std::unique_ptr<kestest::ScopedChdir> m_chdir;
  bool m_open = false;
};

}  // namespace startuptest
