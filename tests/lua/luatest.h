#pragma once
// Helpers for the Lua tests.
#include <initializer_list>
#include <lua.hpp>
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace luatest {

// Runs a chunk under a plain lua_pcall, leaving no value behind. Returns
// the error text, or "" when it ran.
std::string RunChunk(lua_State* L, const std::string& code, const char* chunkName = "=test");

// Evaluates one expression and returns tostring of its value.
std::string Eval(lua_State* L, const std::string& expression);

// Expects each expression to evaluate (as Eval) to its text.
struct EvalCase {
  const char* expression;
  const char* value;
};
void ExpectEvals(lua_State* L, std::initializer_list<EvalCase> cases);

// Expects each chunk to fail with an error text containing the given part.
struct ErrorCase {
  const char* code;
  const char* error;
};
void ExpectErrors(lua_State* L, std::initializer_list<ErrorCase> cases);

// A fatal script error fails the run (g_run_failed, g_stop_requested) and
// shows a box: the scope starts with neither and puts both back at its end;
// it records the boxes shown meanwhile.
class FailedRunScope {
 public:
  FailedRunScope();
  ~FailedRunScope();
  FailedRunScope(const FailedRunScope&) = delete;
  FailedRunScope& operator=(const FailedRunScope&) = delete;
  std::vector<plat::MessageBoxRecord> Boxes() const { return m_boxes.Records(); }

 private:
  plat::MessageBoxRecorder m_boxes;
};

// The state InitLua makes, installed as LuaState and shut down at the end.
class ScriptState {
 public:
  ScriptState();
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;
  lua_State* get() const { return m_L; }
  // Closes the state early (ShutdownLua); the destructor then does nothing.
  void Shutdown();

 private:
  lua_State* m_L;
};

}  // namespace luatest
