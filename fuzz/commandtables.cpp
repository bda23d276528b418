// "wgaf.cfg" over the command and cvar tables a run has: the engine's console
// commands, the cvars, the game's built-in commands, the input manager's
// commands, actions and bindings, and a command a script registered, linked
// as the session links them but without the drawing objects the console's
// start-up also makes. The text is loaded as the session loads the
// bindings; the commands that call scripts reach a Lua state whose event
// function runs a command's first argument as a script's command line
// (gkinterface.GKProcessCommand), and the file is written back as the end of
// a session writes it.
#include <cstdint>
#include <cstdio>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/cvars.h"
#include "client/engineobjects.h"
#include "client/input/configsave.h"
#include "client/input/inputmanager.h"
#include "client/scripthooks.h"
#include "client/session/builtincommands.h"
#include "client/session/sessioncvartable.h"
#include "fuzz/support/fuzzsupport.h"
#include "lua/base/luapcall.h"
#include "tests/support/freshsettings.h"

namespace {

// The script functions the commands call by name.
constexpr const char* kScript = R"(
  function ProcessEvent(name, number, args)
    if type(args) == "table" and args[1] then GKProcessCommand(args[1]) end
  end
  function OpenConsole(...) end
  function OpenHelpMenu(...) end
  function Activate_cmd(...) end
)";

lua_State* g_L = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  lua_register(g_L, "GKProcessCommand", LuaProcessCommand);
  lua_register(g_L, "RegisterCommand", LuaRegisterCommand);
  if (luaL_dostring(g_L, kScript) != 0) __builtin_trap();
  LuaState = g_L;
  return 0;
}

// Input: the text of "wgaf.cfg".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ResetFileLayer();
  kestest::ResetProgramSettings();
  DeleteCommandList();
  CommandDepth = 0;
  CommandQuietMode = 0;
  CreateCVarRegistries();
  RegisterCVars();
  RegisterCommands();
  {
    InputManager input;
    input.Init();
    RegisterBuiltinCommands();
    if (luaL_dostring(g_L, "RegisterCommand('hail', 7)") != 0) __builtin_trap();
    kesfuzz::MemoryFile file("wgaf.cfg", data, size);
    input.LoadBindings();
    ConfigLoaded = true;
    ConfigDirty = true;
    SaveConfigIfDirty();
    ConfigLoaded = false;
    ConfigDirty = false;
  }
  // What was written must not reach the next input: it reads the memory
  // file and the input settings a fresh run has.
  std::remove("wgaf.cfg");
  std::remove("config.ini");
  DeleteCommandList();
  DeleteCVarRegistries();
  lua_settop(g_L, 0);
  lua_gc(g_L, LUA_GCSTEP, 16);
  return 0;
}
