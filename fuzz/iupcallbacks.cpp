// The binding's callback handlers raised from C as the native layer and the
// controls raise them: a fuzzer-chosen registered name, element and values
// (any kinds, any count), into a state running the tests' toolkit scripts,
// whose objects answer with numbers, texts, nothing, many values or errors,
// and whose table iup, callbackhandler or message handler may be gone or
// broken. Every call must leave the Lua stack as it found it, and a colour
// handler that answers -1 must leave its slots alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/sourcefile.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iuplua5/iupluacallbacks.h"
#include "tests/iuplua5/testbinding.h"

namespace {

constexpr int kMaxCalls = 24;
constexpr int kMaxValues = 8;

lua_State* g_L = nullptr;
// With an object, without one, and outside the binding (no state).
Ihandle* g_elements[3] = {};
int g_references[3] = {};

// The objects' answer to every callback, picked by the global mode.
constexpr const char* kObjects = R"(
local answers = {
  function() end,
  function(self, ...) return ... end,
  function() return 1, 2, 3, 4, 5, 6 end,
  function() return 255, 128, 0, 255, -2 end,
  function() error('callback failed') end,
  function() error({}) end,
  function() return '0x7fffffff' end,
  function() return -1e300 end,
  function() return {} end,
  function(self, ...) return select('#', ...) end,
}
fuzzobject = setmetatable({label = 'fuzz'}, {__index = function(t, name)
  return answers[(mode or 0) % #answers + 1]
end})
)";

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("fuzz_iupcallbacks: %s", what); }

void RunLua(const char* code) {
  if (luaL_dostring(g_L, code) != 0) Fail(lua_tostring(g_L, -1));
}

// The table iup as the input leaves it for one call.
void Tamper(uint8_t how) {
  switch (how % 8) {
    case 1:
      RunLua("iup = nil");
      break;
    case 2:
      RunLua("iup = 5");
      break;
    case 3:
      RunLua("iup.callbackhandler = nil");
      break;
    case 4:
      RunLua("iup._ERRORMESSAGE = function() error('reporter failed') end");
      break;
    case 5:
      RunLua("iup._ERRORMESSAGE = nil");
      break;
    case 6:
      RunLua("iup.erroranswer = -1");
      break;
    default:
      break;
  }
}

void Restore() {
  RunLua("iup = _iup iup.callbackhandler = _handler iup._ERRORMESSAGE = _reporter iup.erroranswer = nil "
         "iup.calls = {} iup.errors = {}");
}

Ivalue Value(kesfuzz::Input& in, std::vector<std::string>& texts, uint32_t* slots) {
  switch (in.U8() % 8) {
    case 0:
      return Ivalue::Int(static_cast<int32_t>(in.U32()));
    case 1:
      return Ivalue::Float(in.F32());
    case 2: {
      const uint64_t bits = uint64_t{in.U32()} | uint64_t{in.U32()} << 32;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Ivalue::Double(d);
    }
    case 3:
      texts.emplace_back(in.Take(in.U8() % 32));
      return Ivalue::String(texts.back().c_str());
    case 4:
      return Ivalue::String(nullptr);
    case 5: {
      const uint8_t which = in.U8() % 4;
      return Ivalue::Element(which < 3 ? g_elements[which] : nullptr);
    }
    case 6: {
      const uint8_t which = in.U8();
      return Ivalue::Reference(which < 3 ? g_references[which] : static_cast<int32_t>(which) - 128);
    }
    default:
      return Ivalue::OutInt(&slots[in.U8() % 4]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  koCreateMaps();
  IupOpen();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(g_L));
  if (!bindingtest::OpenBindingWith(g_L, kesfuzz::ReadSourceFile("fuzz_iupcallbacks", "tests/data/lua/iup/iuplua.lua"),
                                    kesfuzz::ReadSourceFile("fuzz_iupcallbacks", "tests/data/lua/iup/constants.lua")))
    Fail("the toolkit scripts did not run");
  RunLua(kObjects);
  RunLua("_iup = iup _handler = iup.callbackhandler _reporter = iup._ERRORMESSAGE");
  for (int i = 0; i < 3; ++i) g_elements[i] = IupButton("fuzz", nullptr);
  for (int i = 0; i < 2; ++i)
    IupSetAttribute(g_elements[i], "lua5_state_context", reinterpret_cast<const char*>(g_L));
  lua_getglobal(g_L, "fuzzobject");
  IupSetfAttribute(g_elements[0], "iuplua_object_table", "%d", luaL_ref(g_L, LUA_REGISTRYINDEX) + 1);
  lua_pushliteral(g_L, "dragged");
  g_references[0] = luaL_ref(g_L, LUA_REGISTRYINDEX);
  lua_newtable(g_L);
  g_references[1] = luaL_ref(g_L, LUA_REGISTRYINDEX);
  g_references[2] = LUA_REFNIL;
  lua_settop(g_L, 0);
  return 0;
}

// Input: calls, each the handler (one byte, its place among the registered
// names), the element (one byte), the objects' answer mode (one byte), the
// tampering with iup (one byte), the value count (one byte), then the
// values, each a kind byte and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::vector<IupluaHandlerName>& names = iupluaHandlerNames();
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const IupluaHandlerName& entry = names[in.U8() % names.size()];
    Ihandle* element = g_elements[in.U8() % 3];
    lua_pushnumber(g_L, in.U8());
    lua_setglobal(g_L, "mode");
    Tamper(in.U8());
    std::vector<std::string> texts;
    texts.reserve(kMaxValues);
    uint32_t slots[4] = {11, 22, 33, 44};
    std::vector<Ivalue> values;
    const int count = in.U8() % (kMaxValues + 1);
    for (int i = 0; i < count; ++i) values.push_back(Value(in, texts, slots));
    const int result = entry.handler(element, values);
    if (lua_gettop(g_L) != 0) Fail("a handler left values on the stack");
    if (result == IUP_IGNORE && (slots[0] != 11 || slots[1] != 22 || slots[2] != 33 || slots[3] != 44))
      Fail("an ignored colour answer changed the colours");
    Restore();
  }
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  return 0;
}
