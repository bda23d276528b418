#pragma once
// Everything a key binding, a console line, a command script or a script can
// run by name: analog inputs, input actions, aliases and handler commands, all
// in one list. A command line is split at ';' and blanks into commands with
// arguments; each is looked up by name and invoked.
#include <cstdint>
#include <lua.hpp>
#include <string>
#include <vector>

// The words after a command's name; they live only during the call.
using CommandArgs = std::vector<char*>;

class BaseEvent {
 public:
  enum Kind { kAnalog = 0, kInput = 1, kAlias = 2, kCommand = 3 };

  BaseEvent(const char* name, int kind);
  virtual ~BaseEvent();
  BaseEvent(const BaseEvent&) = delete;
  BaseEvent& operator=(const BaseEvent&) = delete;

  virtual void Invoke(int value, const CommandArgs& args) = 0;

  char* name;
  int kind;
  BaseEvent* next = nullptr;
};

// Maps -1000..1000 onto 0..1 in the bound variable.
class AnalogEvent : public BaseEvent {
 public:
  AnalogEvent(const char* name, float* variable);
  void Invoke(int value, const CommandArgs& args) override;

  float* variable;
};

// A command that stands for a command line.
class AliasEvent : public BaseEvent {
 public:
  explicit AliasEvent(const char* name);
  ~AliasEvent() override;
  void Invoke(int value, const CommandArgs& args) override;
  // Replaces the text with a copy of the given one.
  void SetText(const char* newText);

  char* text = nullptr;
};

// A command with a handler and one fixed, pointer-sized argument.
class CommandFunc : public BaseEvent {
 public:
  using Handler = void (*)(const CommandArgs& args, intptr_t fixed);
  CommandFunc(const char* name, Handler handler, intptr_t fixed);
  void Invoke(int value, const CommandArgs& args) override;

  Handler handler;
  intptr_t fixed;
};

// The head of the list of every command; the newest is first.
extern BaseEvent* CommandList;
// The number of command lines being run (nesting through aliases and scripts).
extern int CommandDepth;
// While set, command lines run only their "set" commands and report nothing.
extern uint8_t CommandQuietMode;

// Nesting deeper than this runs nothing more.
inline constexpr int kMaxCommandDepth = 10;
// One command line run from outside, with everything it runs through
// aliases and scripts, runs at most this many commands.
inline constexpr int kMaxCommandsPerLine = 10000;
// ... and loads at most this many command files.
inline constexpr int kMaxFilesPerLine = 64;
// The value a digital press sends.
inline constexpr int kPressValue = 1001;

// Counts one command file about to be loaded against the budget of the line
// being run; false once that is spent (logged once). A file run from outside
// any line is always allowed: each of its lines gets a budget of its own.
bool TakeFileFromLineBudget();

// Links a new command at the head of the list and returns it.
BaseEvent* LinkCommand(BaseEvent* command);
// The first command of that name, compared without regard to case; or null.
BaseEvent* FindCommand(const char* name);
// Deletes every command (the end of a run).
void DeleteCommandList();

// The analog-capable flight actions, which only bindings drive.
bool IsReservedWord(const char* name);

struct SplitCommand {
  char* name;
  CommandArgs args;
};
// Cuts the writable line in place into commands with their arguments.
std::vector<SplitCommand> SplitCommandLine(char* line);

// Runs every command of a line.
void ExecCommandLine(const uint8_t* quiet, const char* line);

// Script functions: Game.RegisterCommand(name, value) and
// gkinterface.GKProcessCommand(line), which runs nothing from a command
// file nested deeper than kMaxCommandDepth.
int LuaRegisterCommand(lua_State* L);
int LuaProcessCommand(lua_State* L);
