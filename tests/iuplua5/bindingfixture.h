#pragma once
// The toolkit binding as the tests see it: the toolkit open between made
// maps, a Lua state with the standard libraries and a table iup (falling back
// to the globals) holding the binding core's functions and the key
// constants, the test scripts "lua/iup/iuplua.lua" and "constants.lua" run
// in it with iup as their globals, and the state recorded as the binding's.
// The scripts record every call of iup.callbackhandler in iup.calls and
// every message of iup._ERRORMESSAGE in iup.errors.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "iup/ihandle.h"
#include "iup/konative.h"

namespace bindingtest {

// Opens the binding's part of the table iup in the state, as the toolkit's
// start-up does: the core functions, the key constants and the two scripts
// (from tests/data), each with iup as the globals. False when a script did
// not run (the message is printed).
bool OpenTestBinding(lua_State* L);

// Runs the chunk in the state; its results joined by blanks (tostring of
// each), or "error: <message>". The stack is left as it was.
std::string RunChunk(lua_State* L, const std::string& code);

class BindingTest : public testing::Test {
 protected:
  BindingTest();
  ~BindingTest() override;

  // Runs the chunk; its results joined by blanks (tostring of each), or
  // "error: <message>".
  std::string Run(const std::string& code);
  // The lines of iup.calls (or iup.errors), emptied.
  std::vector<std::string> TakeCalls() { return TakeList("calls"); }
  std::vector<std::string> TakeErrors() { return TakeList("errors"); }
  // A new element made as the binding's creators make them: with the state
  // as its "lua5_state_context".
  Ihandle* Bound(Ihandle* element);
  // Binds the value of the Lua expression as the element's Lua object.
  void SetObject(Ihandle* element, const std::string& expression);
  // Makes the global name a handle of the element.
  void SetGlobalHandle(const char* name, Ihandle* element);

  lua_State* L = nullptr;

 private:
  // The core's native side without widgets or fonts.
  class QuietNative : public KoNative {
    void SetDefaultFontSize(float) override {}
  };
  QuietNative m_native;
  std::vector<std::string> TakeList(const char* field);
};

}  // namespace bindingtest
