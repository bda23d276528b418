// Command files run through the file layer as "wgaf.cfg" is, with the alias
// command, a plain command, an analog action and the input manager's
// commands and actions linked, then the aliases written back out as the
// configuration writer does: every line one the reader takes whole, and
// read back by a fresh run, the same aliases. No part of a line longer than
// the reader takes runs: the file runs as it would with such lines made
// comments.
#include "client/base/commandfile.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "client/base/commands.h"
#include "client/input/inputmanager.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/savedfile.h"

namespace {

// What the plain command was given, run after run, and the analog action's
// last value.
std::string g_ran;
float g_axis = 0.0f;

void Tick(const CommandArgs& args, intptr_t) {
  g_ran += "tick";
  for (const char* arg : args) g_ran += std::string(" ") + arg;
  g_ran += '\n';
}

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
  g_ran.clear();
  g_axis = 0.0f;
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  LinkCommand(new CommandFunc("tick", Tick, 0));
  LinkCommand(new AnalogEvent("+axis", &g_axis));
  {
    InputManager input;
    input.Init();
    kesfuzz::MemoryFile file(name, text);
    ExecCommandFile(name);
  }
  return kesfuzz::WrittenText(WriteAliases);
}

// The text with every line the reader does not take whole (its line ends
// are LF and NUL; CRs are dropped) made a comment; the same text when it has
// none.
std::string CommentTooLong(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    size_t length = 0;
    while (end < text.size() && text[end] != '\n' && text[end] != '\0') {
      if (text[end] != '\r') ++length;
      ++end;
    }
    if (length > static_cast<size_t>(kCommandFileLine)) {
      out += '#';
    } else {
      out += text.substr(start, end - start);
    }
    if (end < text.size()) out += text[end];
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::string commented = CommentTooLong(text); commented != text) {
    const std::string aliases = RunFile("commented.cfg", commented);
    const std::string ran = g_ran;
    const float axis = g_axis;
    const bool same = RunFile("fuzz.cfg", text) == aliases && g_ran == ran &&
                      (g_axis == axis || (std::isnan(g_axis) && std::isnan(axis)));
    if (!same) {
      kesfuzz::Fault("commandfile: a line past %d characters ran: %.200s", kCommandFileLine,
                     g_ran.size() > ran.size() ? g_ran.c_str() + ran.size() : g_ran.c_str());
    }
  }
  const std::string saved = RunFile("fuzz.cfg", text);
  // The next start reads the same aliases back.
  kesfuzz::SameSavedLines("aliases", saved, RunFile("saved.cfg", saved));
  DeleteCommandList();
  ConfigDirty = false;
  return 0;
}
