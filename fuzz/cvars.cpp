// Cvar texts as the "set" lines of command files and the scripts give them:
// each input line is "<name> <text>", set on the session and the server
// registries. Afterwards no float or double setting may hold a NaN or an
// infinity, every value reads back, and the saved lines are written.
#include "client/base/cvars.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "client/session/sessioncvartable.h"
#include "fuzz/support/fuzzsupport.h"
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
  if (FILE* out = std::fopen("/dev/null", "w")) {
    WriteCVars(out);
    std::fclose(out);
  }
  DeleteCVarRegistries();
  return 0;
}
