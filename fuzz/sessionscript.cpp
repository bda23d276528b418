// The session's script rows that read script values: the verbose level, the
// jump destination and the current sector (numbers or numeric strings), and
// the add-on definitions (a name and a table of parameters, whose keys and
// values may be any type) with their parameter lookup.
#include "client/scripthooks.h"
#include "client/session/sessionscript.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/session/builtincommands.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/gamelog.h"
#include "objects/addonmanager.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 3;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    {"Game", "SetVerboseLevel"}, {"Game", "SetJumpDest"},           {"Game", "SetCurrentSector"},
    {"OManager", "AddAddonDef"}, {"OManager", "GetAddonParameter"},
};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;

void PushText(lua_State* L, kesfuzz::Input& in) {
  const std::string_view s = in.Take(in.U8() % 16);
  lua_pushlstring(L, s.data(), s.size());
}

// Kinds 0-3 plain values, 4 a short string, 5 the trap, 6 a parameter table
// of up to 8 entries whose keys and values are plain values or strings.
void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 7;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  switch (kind) {
    case 4:
      PushText(L, in);
      break;
    case 5:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_trap);
      break;
    default: {
      const int count = in.U8() % 9;
      lua_createtable(L, 0, count);
      for (int i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
          const unsigned k = in.U8() % 5;
          if (!kesfuzz::PushPlainArgument(L, in, k)) PushText(L, in);
        }
        // A nil or NaN key cannot be stored: drop the pair.
        if (lua_isnil(L, -2) || (lua_isnumber(L, -2) && lua_tonumber(L, -2) != lua_tonumber(L, -2))) {
          lua_pop(L, 2);
        } else {
          lua_rawset(L, -3);
        }
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_addon_manager = new AddOnManager;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterSessionScriptFunctions(g_L);
  kesfuzz::CheckLibraryRows(g_L, kRows, "sessionscript");
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in the fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::CallLibraryRows(g_L, in, kRows, kMaxCalls, kMaxArguments, PushArgument);
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  // The next input starts as a fresh run: no add-on definitions, the
  // numbers at their start values.
  g_addon_manager->Clear();
  g_log_verbosity = 0;
  g_jump_destination_id = 0;
  g_current_sector_id = 0;
  return 0;
}
