// Command files run through the file layer as "wgaf.cfg" is, with the alias
// command, a plain command, an analog action and the input manager's
// commands and actions linked, then the aliases written back out as the
// configuration writer does.
#include "client/base/commandfile.h"

#include <cstdio>

#include "client/base/commands.h"
#include "client/input/inputmanager.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

void Nothing(const CommandArgs&, intptr_t) {}

float g_axis = 0.0f;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DeleteCommandList();
  CommandDepth = 0;
  CommandQuietMode = 0;
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  LinkCommand(new CommandFunc("tick", Nothing, 0));
  LinkCommand(new AnalogEvent("+axis", &g_axis));
  {
    InputManager input;
    input.Init();
    kesfuzz::MemoryFile file("fuzz.cfg", data, size);
    ExecCommandFile("fuzz.cfg");
  }
  if (FILE* out = std::fopen("/dev/null", "w")) {
    WriteAliases(out);
    std::fclose(out);
  }
  DeleteCommandList();
  ConfigDirty = false;
  return 0;
}
