#pragma once
// The program's own script state with the sample tree's toolkit scripts, in
// a folder of its own that is the working folder while the test runs, and
// the calls a test makes into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gk/runcontrol.h"
#include "iup/iup.h"
#include "iuplua5/iuplua.h"
#include "tests/client/programscriptstate.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"

namespace clienttest {

class SampleScriptTest : public testing::Test {
 protected:
  SampleScriptTest() : m_cd(m_dir.path()) {
    std::filesystem::create_directories(m_dir.file("lua/iup"));
    std::filesystem::copy(kestest::SourceTreePath("tools/sampledata/lua/iup"), m_dir.file("lua/iup"),
                          std::filesystem::copy_options::recursive);
    m_state = std::make_unique<ProgramScriptState>();
  }
  ~SampleScriptTest() override {
    m_state.reset();
    g_stop_requested.store(0);
  }

  lua_State* L() { return m_state->L(); }

  // Runs the chunk; "" or the error text.
  std::string Run(const std::string& chunk) {
    if (luaL_dostring(L(), chunk.c_str()) == 0) return "";
    std::string error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?";
    lua_pop(L(), 1);
    return error;
  }
  // tostring of the expression's value.
  std::string Get(const std::string& expression) {
    if (luaL_dostring(L(), ("return tostring(" + expression + ")").c_str()) != 0) {
      std::string error = lua_tostring(L(), -1);
      lua_pop(L(), 1);
      return "error: " + error;
    }
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  // The element whose handle the expression gives, null for anything else.
  Ihandle* Element(const std::string& expression) {
    if (luaL_dostring(L(), ("return " + expression).c_str()) != 0) {
      lua_pop(L(), 1);
      return nullptr;
    }
    Ihandle* e = iupluaTestIhandle(L(), -1);
    lua_pop(L(), 1);
    return e;
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_cd;
  std::unique_ptr<ProgramScriptState> m_state;
};

}  // namespace clienttest
