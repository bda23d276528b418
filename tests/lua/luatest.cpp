/*
 * Runs Lua text and compares what it yields, and owns the Lua state the tests use. ExpectEvals
 * goes through Eval and ExpectErrors through RunChunk, and both of these bring the stack back to
 * its earlier height even on an error. ScriptState makes the state and installs it as LuaState;
 * its lifetime ends in Shutdown, called early or by the destructor.
 */
#include "tests/lua/luatest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gk/runcontrol.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"

namespace luatest {

std::string RunChunk(lua_State* L, const std::string& code, const char* chunkName) {
  const int top = lua_gettop(L);
  std::string error;
  if (luaL_loadbuffer(L, code.data(), code.size(), chunkName) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* text = lua_tostring(L, -1);
    error = text ? text : "(error without text)";
  }
  lua_settop(L, top);
  return error;
}

std::string Eval(lua_State* L, const std::string& expression) {
  const int top = lua_gettop(L);
  const std::string code = "return tostring(" + expression + ")";
  std::string result;
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    result = std::string("error: ") + lua_tostring(L, -1);
  } else {
    result = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return result;
}

void ExpectEvals(lua_State* L, std::initializer_list<EvalCase> cases) {
  for (const EvalCase& c : cases) EXPECT_EQ(Eval(L, c.expression), c.value) << c.expression;
}

void ExpectErrors(lua_State* L, std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) EXPECT_THAT(RunChunk(L, c.code), testing::HasSubstr(c.error)) << c.code;
}

FailedRunScope::FailedRunScope() {
  g_run_failed.store(0);
  g_stop_requested.store(0);
}

FailedRunScope::~FailedRunScope() {
  g_run_failed.store(0);
  g_stop_requested.store(0);
}

ScriptState::ScriptState() : m_L(InitLua()) { LuaState = m_L; }

ScriptState::~ScriptState() { Shutdown(); }

void ScriptState::Shutdown() {
  if (!m_L) return;
  // LuaState is cleared only if it still points to this state, since another may have been
  // installed since.
  if (LuaState == m_L) LuaState = nullptr;
  ShutdownLua(m_L);
  m_L = nullptr;
}

}  // namespace luatest
