// Cvar texts as the "set" lines of command files and the scripts give them:
// each input line is "<name> <text>", set on the session and the server
// registries. Afterwards no float or double setting may hold a NaN or an
// infinity, every value reads back, and the saved lines are written: each
// one the command-file reader takes whole, and run by the next start, they
// give every text back as it was set.
#include "client/base/cvars.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/consolecommands.h"
#include "client/session/sessioncvartable.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/savedfile.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/supervisor/supervisor.h"
#include "tests/support/freshsettings.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input starts from the settings a fresh run has: the cvars write
  // the effects, background, level-of-detail, shadow and sound settings too.
  kestest::ResetProgramSettings();
  CreateCVarRegistries();
  RegisterCVars();
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(start, end - start);
    const size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
    SetCVar(g_session_cvars, name.c_str(), text.c_str());
    SetCVar(g_server_cvars, name.c_str(), text.c_str());
    start = end + 1;
  }
  for (const CVar& cvar : g_session_cvars->entries) {
    if (cvar.type == CVar::kFloat && !std::isfinite(*static_cast<float*>(cvar.variable))) __builtin_trap();
    if (cvar.type == CVar::kDouble && !std::isfinite(*static_cast<double*>(cvar.variable))) __builtin_trap();
    char value[kCVarTextSize + 8];
    GetCVar(cvar.name, value, sizeof value);
  }
  // The saved lines read back, by the "set" command as the next start runs
  // them, give every text as it was set.
  const std::string saved = kesfuzz::WrittenText(WriteCVars);
  kesfuzz::SavedLines("cvars", saved);
  std::vector<std::string> texts;
  for (const CVar& cvar : g_session_cvars->entries) {
    if (cvar.type == CVar::kText) texts.emplace_back(static_cast<const char*>(cvar.variable));
  }
  DeleteCVarRegistries();
  kestest::ResetProgramSettings();
  CreateCVarRegistries();
  RegisterCVars();
  DeleteCommandList();
  LinkCommand(new CommandFunc("set", SetCommand, 0));
  {
    kesfuzz::MemoryFile file("saved.cfg", saved);
    ExecCommandFile("saved.cfg");
  }
  size_t next = 0;
  for (const CVar& cvar : g_session_cvars->entries) {
    if (cvar.type != CVar::kText) continue;
    if (next >= texts.size() || texts[next] != static_cast<const char*>(cvar.variable))
      kesfuzz::Fault("cvars: '%s' read back otherwise", cvar.name);
    ++next;
  }
  DeleteCommandList();
  DeleteCVarRegistries();
  return 0;
}
