#include "client/base/commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/base/luaevents.h"
#include "client/base/lualog.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "lua/base/luapcall.h"
#include "platform/cnames.h"

BaseEvent* CommandList = nullptr;
int CommandDepth = 0;
uint8_t CommandQuietMode = 0;

namespace {

// White space as the "C" locale has it, whatever locale a script set.
bool IsBlank(char c) { return plat::CIsSpace(c); }

// What the outermost line being run has spent of its command budget. The
// depth rule alone bounds nesting, not work: an alias naming itself n times
// would run n^10 commands. File loads have a smaller budget of their own, as
// each may be a directory search: a file loading itself twice would
// otherwise open 2^10 files.
struct LineBudget {
  int commandsRun = 0;
  bool exhausted = false;
  int filesLoaded = 0;
  bool filesExhausted = false;
};
LineBudget g_line_budget;

// The pending count of a line run, also when a handler throws. The outermost
// line starts a fresh budget.
struct DepthGuard {
  DepthGuard() {
    if (CommandDepth++ == 0) g_line_budget = LineBudget();
  }
  ~DepthGuard() { --CommandDepth; }
};

// Counts one command against the budget; false once it is spent (logged once).
bool TakeFromBudget() {
  if (g_line_budget.exhausted) return false;
  if (++g_line_budget.commandsRun <= kMaxCommandsPerLine) return true;
  g_line_budget.exhausted = true;
  LogPrintf(g_game_log, "Error: a command line ran %d commands; the rest of it is skipped", kMaxCommandsPerLine);
  return false;
}

}  // namespace

bool TakeFileFromLineBudget() {
  if (CommandDepth == 0) return true;
  if (g_line_budget.filesExhausted) return false;
  if (++g_line_budget.filesLoaded <= kMaxFilesPerLine) return true;
  g_line_budget.filesExhausted = true;
  LogPrintf(g_game_log, "Error: a command line loaded %d files; the rest of them are skipped", kMaxFilesPerLine);
  return false;
}

namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

const char* const kReservedWords[] = {
    "+TurnLeft",   "+TurnRight", "+TurnUp",    "+TurnDown",   "+StrafeLeft", "+StrafeRight", "+StrafeUp",
    "+StrafeDown", "+RotateCW",  "+RotateCCW", "+Accelerate", "+Decelerate", "+Brakes",      "+LookX",
    "+LookY",      "Turn",       "Pitch",      "Roll",        "Accel",       "StrafeLR",     "StrafeUD"};

// Reports a script command to the scripts' event handler.
void ScriptCommandHandler(const CommandArgs& args, intptr_t fixed) {
  lua_State* L = PushLuaFunction("ProcessEvent");
  if (!L) return;
  lua_pushstring(L, "COMMAND");
  lua_pushinteger(L, static_cast<lua_Integer>(fixed));
  int nargs = 2;
  if (!args.empty()) {
    lua_createtable(L, static_cast<int>(args.size()), 0);
    for (size_t i = 0; i < args.size(); ++i) {
      lua_pushstring(L, args[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    nargs = 3;
  }
  LuaPCall(L, nargs, 0, false);
}

}  // namespace

BaseEvent::BaseEvent(const char* commandName, int commandKind) : name(gkstrdup(commandName)), kind(commandKind) {}

BaseEvent::~BaseEvent() { std::free(name); }

AnalogEvent::AnalogEvent(const char* commandName, float* bound) : BaseEvent(commandName, kAnalog), variable(bound) {}

void AnalogEvent::Invoke(int value, const CommandArgs&) {
  if (variable) *variable = (static_cast<float>(value) + 1000.0f) / 2000.0f;
}

AliasEvent::AliasEvent(const char* commandName) : BaseEvent(commandName, kAlias) {}

AliasEvent::~AliasEvent() { std::free(text); }

void AliasEvent::Invoke(int, const CommandArgs&) {
  if (text && CommandDepth <= kMaxCommandDepth) ExecCommandLine(&CommandQuietMode, text);
}

void AliasEvent::SetText(const char* newText) {
  char* copy = gkstrdup(newText);
  std::free(text);
  text = copy;
}

CommandFunc::CommandFunc(const char* commandName, Handler commandHandler, intptr_t fixedArgument)
    : BaseEvent(commandName, kCommand), handler(commandHandler), fixed(fixedArgument) {}

void CommandFunc::Invoke(int, const CommandArgs& args) {
  if (handler) handler(args, fixed);
}

BaseEvent* LinkCommand(BaseEvent* command) {
  command->next = CommandList;
  CommandList = command;
  return command;
}

BaseEvent* FindCommand(const char* name) {
  if (!name) return nullptr;
  for (BaseEvent* command = CommandList; command; command = command->next) {
    if (command->name && plat::CEqualNoCase(command->name, name)) return command;
  }
  return nullptr;
}

void DeleteCommandList() {
  while (CommandList) {
    BaseEvent* command = CommandList;
    CommandList = command->next;
    delete command;
  }
}

bool IsReservedWord(const char* name) {
  if (!name) return false;
  for (const char* word : kReservedWords) {
    if (plat::CEqualNoCase(word, name)) return true;
  }
  return false;
}

std::vector<SplitCommand> SplitCommandLine(char* line) {
  std::vector<SplitCommand> commands;
  char* p = line;
  while (true) {
    while (*p && IsBlank(*p)) ++p;
    if (!*p) return commands;
    if (*p == ';') {
      ++p;
      continue;
    }
    SplitCommand& command = commands.emplace_back();
    command.name = p;
    while (*p && !IsBlank(*p) && *p != ';') ++p;
    if (!*p) return commands;
    const bool endsCommand = *p == ';';
    *p++ = '\0';
    if (endsCommand) continue;

    bool nextCommand = false;
    while (!nextCommand) {
      while (*p && IsBlank(*p)) ++p;
      if (!*p) return commands;
      if (*p == '"' || *p == '\'') {
        const char quote = *p++;
        command.args.push_back(p);
        char* close = std::strchr(p, quote);
        if (!close) return commands;
        *close = '\0';
        p = close + 1;
      } else if (*p == ';') {
        ++p;
        nextCommand = true;
      } else {
        command.args.push_back(p);
        while (*p && !IsBlank(*p) && *p != ';') ++p;
        if (!*p) return commands;
        nextCommand = *p == ';';
        *p++ = '\0';
      }
    }
  }
}

void ExecCommandLine(const uint8_t* quiet, const char* line) {
  DepthGuard depth;
  if (!line) return;
  std::unique_ptr<char, FreeDeleter> copy(gkstrdup(line));
  const bool quietRun = quiet && *quiet;
  for (const SplitCommand& command : SplitCommandLine(copy.get())) {
    if (quietRun && std::strcmp(command.name, "set") != 0) continue;
    if (!TakeFromBudget()) return;
    BaseEvent* found = FindCommand(command.name);
    if (IsReservedWord(command.name)) continue;
    if (found) {
      found->Invoke(kPressValue, command.args);
    } else if (!quietRun) {
      LogPrintf(g_game_log, "Error: no such command '%s'", LogName(command.name).c_str());
    }
  }
}

int LuaRegisterCommand(lua_State* L) {
  const char* name = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tostring(L, 1) : nullptr;
  if (!name) {
    LogPrintf(g_game_log, "%s", "Game.RegisterCommand: the command name must be a string\n");
    return 0;
  }
  // Out-of-range numbers would make the conversion undefined.
  double number = lua_tonumber(L, 2);
  if (!(number == number)) number = 0;
  number = std::fmax(std::fmin(number, 2147483647.0), -2147483648.0);
  const auto fixed = static_cast<intptr_t>(static_cast<int32_t>(std::trunc(number)));
  LinkCommand(new CommandFunc(name, ScriptCommandHandler, fixed));
  return 0;
}

int LuaProcessCommand(lua_State* L) {
  // A script run from a command file nested this deep starts nothing more.
  if (CommandDepth > kMaxCommandDepth) return 0;
  const char* line = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tostring(L, 1) : nullptr;
  if (line) ExecCommandLine(&CommandQuietMode, line);
  // The command has finished: its answers reach the script before the call
  // returns to it, as if it had logged them itself.
  DeliverScriptLogLines();
  return 0;
}
