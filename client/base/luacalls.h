#pragma once
// Calls of the scripts' global functions of agreed names. A name that holds
// no function is skipped without a word; the arguments are pushed by the
// caller; every call is protected, and a fatal one ends the process on a
// script error. The stack is as it was once the call is gone, also when a
// script error or a C++ exception passes.
#include <lua.hpp>

class LuaGlobalCall {
 public:
  // Looks the global up and keeps it pushed when it is a function.
  LuaGlobalCall(lua_State* L, const char* name);
  ~LuaGlobalCall();
  LuaGlobalCall(const LuaGlobalCall&) = delete;
  LuaGlobalCall& operator=(const LuaGlobalCall&) = delete;

  // Whether there is a function to call.
  explicit operator bool() const { return m_found; }
  // Calls it with the nargs values pushed since, for no results: 0 or the
  // Lua error status.
  int Run(int nargs, bool fatal);
  // Calls it without a message handler and drops any error unreported.
  void RunQuietly(int nargs);

  // Room every call has for its arguments.
  static constexpr int kArgumentRoom = 8;

 private:
  lua_State* m_L;
  int m_top;
  bool m_found = false;
};
