#pragma once
// Command scripts ("wgaf.cfg" and its defaults), aliases, and the rewriting
// of "wgaf.cfg": alias lines, then bind lines, then the saved cvars.
#include <cstdint>
#include <cstdio>
#include <lua.hpp>

#include "client/base/commands.h"

// Set by every change that "wgaf.cfg" must keep; cleared when it is written.
extern bool ConfigDirty;
// Set once the session has loaded the key bindings; until then "wgaf.cfg" is
// never written.
extern bool ConfigLoaded;

// The longest line a command script runs; a longer one is not run at all.
inline constexpr int kCommandFileLine = 255;

// Runs a command script found through the file layer (archive entries
// first): 1 when it could be opened, else 0 (nothing is reported). A line
// longer than kCommandFileLine is reported (unless quiet) and skipped whole.
int ExecCommandFile(const char* name);

// Defines or redefines an alias: 1 on success; 0 when a part is missing, the
// name belongs to a command that is not an alias, or "wgaf.cfg" could not
// give the name and text back (both kinds of quote or a line end in them,
// an alias line longer than the reader takes); the last two are reported
// unless quiet, and an alias so refused keeps its text.
int DefineAlias(const uint8_t* quiet, const char* name, const char* text);

// Writes the alias lines, newest first: a name between quotes only when it
// is no plain word, the text between the quotes it does not hold.
void WriteAliases(FILE* file);
// Replaces the file with the alias section: 1 when written.
int SaveAliases(const char* fileName);

// Logs the names of all commands (0), of the input actions (1), or every
// alias with its text (2).
void ListCommands(int kind);

// The console command "alias".
void AliasCommand(const CommandArgs& args, intptr_t fixed);

// Script function gkinterface.GKLoadCommands(file).
int LuaLoadCommands(lua_State* L);
