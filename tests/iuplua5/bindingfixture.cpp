/*
 * Sets up the toolkit and a Lua state for a test, then carries code in and results out as text.
 * The constructor builds maps, native side, toolkit and state in that order, and the destructor
 * undoes them from elements down to maps. Run and SetObject both go through RunChunk, while
 * TakeList reads what the scripts recorded.
 */
#include "tests/iuplua5/bindingfixture.h"

#include <cstdio>

#include "iup/iup.h"
#include "iup/komaps.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluakeys.h"
#include "tests/iup/destroyall.h"
#include "tests/iuplua5/testbinding.h"
#include "tests/support/testdata.h"

namespace bindingtest {

bool OpenTestBinding(lua_State* L) {
  const bool ran = OpenBindingWith(L, kestest::TestData("lua/iup/iuplua.lua"), kestest::TestData("lua/iup/constants.lua"));
  if (!ran) std::printf("test binding: the toolkit scripts did not run\n");
  return ran;
}

BindingTest::BindingTest() {
  koCreateMaps();
  koInstallNative(&m_native);
  IupOpen();
  L = luaL_newstate();
  luaL_openlibs(L);
  // The state is recorded before the scripts run; the destructor clears this entry before it
  // closes the state.
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
  EXPECT_TRUE(OpenTestBinding(L));
}

BindingTest::~BindingTest() {
  iuptest::DestroyAllElements();
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", nullptr);
  IupClose();
  lua_close(L);
  koInstallNative(nullptr);
  koDestroyMaps();
}

std::string BindingTest::Run(const std::string& code) { return RunChunk(L, code); }

std::string RunChunk(lua_State* L, const std::string& code) {
  const int top = lua_gettop(L);
  std::string out;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* text = lua_tostring(L, -1);
    // An error value that is neither string nor number has no text, so lua_tostring gives null
    // here.
    out = std::string("error: ") + (text ? text : "(no message)");
  } else {
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      if (i > top + 1) out += " ";
      out += lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  }
  // Drops the chunk's results or its error message, whichever was left.
  lua_settop(L, top);
  return out;
}

std::vector<std::string> BindingTest::TakeList(const char* field) {
  std::vector<std::string> lines;
  lua_getglobal(L, "iup");
  lua_getfield(L, -1, field);
  if (lua_istable(L, -1)) {
    const int count = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, i);
      lines.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  // With the old list popped, iup is on top; a fresh table replaces the list, so the next take
  // sees only newer lines.
  lua_newtable(L);
  lua_setfield(L, -2, field);
  lua_pop(L, 1);
  return lines;
}

Ihandle* BindingTest::Bound(Ihandle* element) {
  IupSetAttribute(element, "lua5_state_context", reinterpret_cast<const char*>(L));
  return element;
}

void BindingTest::SetObject(Ihandle* element, const std::string& expression) {
  // _element stays set afterwards, so later chunks can reach the object through
  // iup.iupGetTable(_element).
  SetGlobalHandle("_element", element);
  EXPECT_EQ(Run("iup.iupSetTable(_element, " + expression + ")"), "");
}

void BindingTest::SetGlobalHandle(const char* name, Ihandle* element) {
  iupluaPushIhandle(L, element);
  lua_setglobal(L, name);
}

}  // namespace bindingtest
