#include "lua/base/luapcall.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gk/gkassert.h"
#include "gk/runcontrol.h"
#include "lua/base/luaload.h"
#include "platform/msgbox.h"

lua_State* LuaState = nullptr;

namespace {

constexpr const char* kErrorCaption = "lua ERROR";

// The text of a value: strings and numbers have one, every other type none.
const char* TextOf(lua_State* L, int index) {
  const char* text = lua_tostring(L, index);
  return text ? text : "";
}

void WriteOut(const char* text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

// Hands a copy of the error value on top to logerror. Returns how many values
// the attempt added: 1 when logerror itself failed and its error now stands
// on top as the value to report, else 0.
int PassToLogError(lua_State* L) {
  lua_getglobal(L, "logerror");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  lua_pushvalue(L, -2);
  return lua_pcall(L, 1, 0, 0) == 0 ? 0 : 1;
}

}  // namespace

int LuaPCall(lua_State* L, int nargs, int nresults, bool fatal) {
  if (!lua_checkstack(L, 2)) {
    // No room even for the handler: drop what the caller pushed, as any
    // other failed call does, and report it like one.
    lua_pop(L, nargs + 1);
    WriteOut("stack overflow\n");
    if (fatal) FailRun("stack overflow", kErrorCaption);
    return LUA_ERRERR;
  }
  const int base = lua_gettop(L) - nargs;
  lua_pushstring(L, "_TRACEBACK");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_insert(L, base);
  const int status = lua_pcall(L, nargs, nresults, base);
  lua_remove(L, base);
  if (status == 0) return 0;

  const int extra = PassToLogError(L);
  const char* text = TextOf(L, -1);
  WriteOut(text);
  // A script failure is a failed run: the shell must not see success.
  if (fatal) FailRun(text, kErrorCaption);
  lua_pop(L, 1 + extra);
  return status;
}

int LuaErrorBox(lua_State* L) {
  std::string text = "*** Lua error: ";
  text += TextOf(L, -1);
  text += "\n";
  lua_pop(L, 1);
  text += "*** Stack trace:\n";
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sln", &ar);
    // A function's name is a script's key and can be of any length.
    const char* format = "   %d %s:%-4d in %s (%s)\n";
    const char* name = ar.name ? ar.name : "(null)";
    const char* namewhat = ar.namewhat ? ar.namewhat : "";
    const int length = std::snprintf(nullptr, 0, format, level + 1, ar.short_src, ar.currentline, name, namewhat);
    if (length <= 0) continue;
    std::string line(static_cast<size_t>(length), '\0');
    std::snprintf(line.data(), line.size() + 1, format, level + 1, ar.short_src, ar.currentline, name, namewhat);
    text += line;
  }
  WriteOut(text.c_str());
  plat::ShowMessageBox(text.c_str(), kErrorCaption);
  return 0;
}

int LuaPanic(lua_State* L) {
  LuaErrorBox(L);
  std::fflush(nullptr);
  std::_Exit(1);
}

void FailRun(const char* text, const char* caption) {
  if (g_run_failed.exchange(1, std::memory_order_acq_rel) == 0) plat::ShowMessageBox(text, caption);
  g_stop_requested.store(1, std::memory_order_release);
}

int RunLuaScript(const char* path) {
  lua_State* L = LuaState;
  if (!GK_ASSERT(L)) return LUA_ERRFILE;
  // Failed loads leave their message here and scripts their results; keep
  // the guaranteed headroom above whatever has piled up.
  lua_checkstack(L, LUA_MINSTACK);
  const int status = LuaLoadFile(L, path);
  if (status != 0) {
    std::printf("Unable to load %s!\nError:\n", path ? path : "(null)");
    std::printf("%s\n", TextOf(L, -1));
    std::fflush(stdout);
    return status;
  }
  LuaPCall(L, 0, LUA_MULTRET, true);
  return 0;
}
