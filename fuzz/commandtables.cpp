// "wgaf.cfg" over the command and cvar tables a run has: the engine's console
// commands, the cvars, the game's built-in commands, the input manager's
// commands, actions and bindings, and a command a script registered, linked
// as the session links them but without the drawing objects the console's
// start-up also makes. The text is loaded as the session loads the
// bindings; the commands that call scripts reach a Lua state whose event
// function runs a command's first argument as a script's command line
// (gkinterface.GKProcessCommand), and the file is written back as the end of
// a session writes it: every line one the reader takes whole, and read back
// by a fresh session, written again the same.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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
#include "fuzz/support/savedfile.h"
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

namespace {

// The text of "wgaf.cfg" loaded as the session loads the bindings, then the
// file written back as the end of a session writes it: what was written.
std::string LoadAndSave(std::string_view text) {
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
    kesfuzz::MemoryFile file("wgaf.cfg", text);
    input.LoadBindings();
    ConfigLoaded = true;
    ConfigDirty = true;
    SaveConfigIfDirty();
    ConfigLoaded = false;
    ConfigDirty = false;
  }
  std::string saved;
  if (FILE* in = std::fopen("wgaf.cfg", "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) saved.append(buffer, n);
    std::fclose(in);
  }
  DeleteCommandList();
  DeleteCVarRegistries();
  lua_settop(g_L, 0);
  return saved;
}

// Bind lines name a command in any case: one the bind script named before
// its alias was made is written as named, then as the alias is named.
std::string CommandCaseFolded(const std::string& saved) {
  std::string folded;
  for (size_t start = 0; start < saved.size();) {
    size_t end = saved.find('\n', start);
    if (end == std::string::npos) end = saved.size();
    std::string line = saved.substr(start, end - start);
    if (line.rfind("bind ", 0) == 0) {
      for (char& c : line) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    folded += line + "\n";
    start = end + 1;
  }
  return folded;
}

}  // namespace

// Input: the text of "wgaf.cfg". What the end of the session writes, the
// next session reads back and writes again the same (the input settings it
// wrote to "config.ini" read back with it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ResetFileLayer();
  const std::string saved = LoadAndSave(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string again = LoadAndSave(saved);
  kesfuzz::SameSavedLines("wgaf.cfg", CommandCaseFolded(saved), CommandCaseFolded(again));
  // What was written must not reach the next input: it reads the memory
  // file and the input settings a fresh run has.
  std::remove("wgaf.cfg");
  std::remove("config.ini");
  lua_gc(g_L, LUA_GCSTEP, 16);
  return 0;
}
