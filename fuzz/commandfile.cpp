// Command files run through the file layer as "wgaf.cfg" is, with the alias
// command, a plain command, an analog action and the input manager's
// commands and actions linked, then the aliases written back out as the
// configuration writer does: every line one the reader takes whole, and
// read back by a fresh run, the same aliases.
#include "client/base/commandfile.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "client/base/commands.h"
#include "client/input/inputmanager.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/savedfile.h"

namespace {

void Nothing(const CommandArgs&, intptr_t) {}

float g_axis = 0.0f;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

namespace {

// The commands of a run, then the file read as the run reads it; the
// aliases it leaves, as the configuration writer writes them.
std::string RunFile(const char* name, std::string_view text) {
  DeleteCommandList();
  CommandDepth = 0;
  CommandQuietMode = 0;
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  LinkCommand(new CommandFunc("tick", Nothing, 0));
  LinkCommand(new AnalogEvent("+axis", &g_axis));
  {
    InputManager input;
    input.Init();
    kesfuzz::MemoryFile file(name, text);
    ExecCommandFile(name);
  }
  return kesfuzz::WrittenText(WriteAliases);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string saved = RunFile("fuzz.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  // The next start reads the same aliases back.
  kesfuzz::SameSavedLines("aliases", saved, RunFile("saved.cfg", saved));
  DeleteCommandList();
  ConfigDirty = false;
  return 0;
}
