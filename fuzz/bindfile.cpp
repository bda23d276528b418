// Bind scripts read as the session reads "wgaf.cfg" at its start (binds
// to missing commands kept for the next save), with the input manager's
// commands and a few others linked, then the bind section written back out.
#include <cstdio>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/input/inputmanager.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

void Nothing(const CommandArgs&, intptr_t) {}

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
  for (const char* name : {"Activate", "ConsoleToggle", "Quit", "-Shoot1"}) {
    LinkCommand(new CommandFunc(name, Nothing, 0));
  }
  {
    InputManager input;
    input.Init();
    {
      kesfuzz::MemoryFile file("wgaf.cfg", data, size);
      input.LoadBindings();
    }
    // Keys the bindings now hold, pressed and released.
    for (const BindRecord* record : input.m_binds) {
      if (record->code & kMouseCode) continue;
      input.DispatchInputCode(record->code, kPressValue);
      input.DispatchInputCode(record->code, 0);
    }
    if (FILE* out = std::fopen("/dev/null", "w")) {
      WriteAliases(out);
      input.SaveBindings(out);
      std::fclose(out);
    }
  }
  DeleteCommandList();
  ConfigDirty = false;
  return 0;
}
