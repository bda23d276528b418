#include "client/base/commandfile.h"

#include <cstring>
#include <memory>
#include <string>

#include "client/base/savedlines.h"
#include "gk/gamelog.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "platform/files.h"

bool ConfigDirty = false;
bool ConfigLoaded = false;

namespace {

// An alias text is quoted with single quotes when it holds a double quote.
char QuoteFor(const char* text) { return std::strchr(text, '"') ? '\'' : '"'; }

// The alias line of a name and its text: null, or why "wgaf.cfg" could not
// give them back through it.
const char* AliasLine(const char* name, const char* text, std::string& line) {
  line = "alias ";
  if (const char* why = AppendWordArgument(line, name)) return why;
  line.push_back(' ');
  if (const char* why = AppendQuotedArgument(line, text)) return why;
  return CheckSavedLineLength(line);
}

// One line, without its line end; false when the file ended. Characters
// past kCommandFileLine are read to the line's end and dropped, and the line
// is marked too long: no part of it is run as a line of its own.
bool ReadCommandLine(VfsFile* file, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  for (;;) {
    const int c = VfsGetc(file);
    if (c < 0) return false;
    if (c == '\r') continue;
    if (c == '\n' || c == 0) return true;
    if (static_cast<int>(line.size()) < kCommandFileLine) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
}

}  // namespace

int ExecCommandFile(const char* name) {
  if (!name) return 0;
  if (!TakeFileFromLineBudget()) return 0;
  std::unique_ptr<VfsFile, VfsCloser> file(VfsOpen(name, "rb", nullptr));
  if (!file) return 0;
  std::string line;
  bool more = true;
  bool tooLong = false;
  for (int number = 1; more; ++number) {
    more = ReadCommandLine(file.get(), line, tooLong);
    if (!more && line.empty()) break;
    if (line[0] == '#' || CommandDepth > kMaxCommandDepth) continue;
    if (tooLong) {
      // Run cut, its head would do what the line never said, and its tail
      // would be a command line of its own.
      if (!CommandQuietMode) {
        LogPrintf(g_game_log, "Error: line %d of '%s' passes %d characters; it is not run", number,
                  LogName(name).c_str(), kCommandFileLine);
      }
      continue;
    }
    ExecCommandLine(&CommandQuietMode, line.c_str());
  }
  return 1;
}

int DefineAlias(const uint8_t* quiet, const char* name, const char* text) {
  if (!name || !text) return 0;
  BaseEvent* existing = FindCommand(name);
  if (existing && existing->kind != BaseEvent::kAlias) {
    if (!(quiet && *quiet)) LogPrintf(g_game_log, "alias: '%s' is a reserved word", LogName(name).c_str());
    return 0;
  }
  std::string line;
  if (const char* why = AliasLine(name, text, line)) {
    if (!(quiet && *quiet)) {
      LogPrintf(g_game_log, "alias: '%s' is not changed; wgaf.cfg could not keep it, as %s", LogName(name).c_str(),
                why);
    }
    return 0;
  }
  auto* alias = static_cast<AliasEvent*>(existing);
  if (!alias) alias = static_cast<AliasEvent*>(LinkCommand(new AliasEvent(name)));
  alias->SetText(text);
  return 1;
}

void WriteAliases(FILE* file) {
  for (BaseEvent* command = CommandList; command; command = command->next) {
    if (command->kind != BaseEvent::kAlias) continue;
    const char* text = static_cast<AliasEvent*>(command)->text;
    if (!text) text = "";
    std::string line;
    if (const char* why = AliasLine(command->name, text, line)) {
      LogPrintf(g_game_log, "wgaf.cfg: the alias '%s' is not written, as %s", LogName(command->name).c_str(), why);
    } else {
      std::fprintf(file, "%s\n", line.c_str());
    }
  }
}

int SaveAliases(const char* fileName) {
  if (!fileName) return 0;
  return plat::ReplaceFile(fileName,
                           [](FILE* file) {
                             WriteAliases(file);
                             return true;
                           })
             ? 1
             : 0;
}

void ListCommands(int kind) {
  for (BaseEvent* command = CommandList; command; command = command->next) {
    if (kind == 2) {
      if (command->kind != BaseEvent::kAlias) continue;
      const char* text = static_cast<AliasEvent*>(command)->text;
      if (!text) text = "";
      const char quote = QuoteFor(text);
      LogPrintf(g_game_log, "%s = %c%s%c", command->name, quote, text, quote);
    } else if (kind == 0 || (kind == 1 && command->kind == BaseEvent::kInput)) {
      LogPrintf(g_game_log, "%s", command->name);
    }
  }
}

void AliasCommand(const CommandArgs& args, intptr_t) {
  if (args.empty()) {
    ListCommands(2);
  } else if (args.size() == 2) {
    DefineAlias(&CommandQuietMode, args[0], args[1]);
  } else {
    LogPrintf(g_game_log, "%s", "Usage: alias <newcommand> <command>");
  }
}

int LuaLoadCommands(lua_State* L) {
  const int type = lua_type(L, 1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) ExecCommandFile(lua_tostring(L, 1));
  return 0;
}
