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

// Lines longer than this are run in pieces.
inline constexpr int kCommandFileLine = 255;

// Runs a command script found through the file layer (archive entries
// first): 1 when it could be opened, else 0 (nothing is reported).
int ExecCommandFile(const char* name);

// Defines or redefines an alias: 1 on success; 0 when a part is missing or
// the name belongs to a command that is not an alias (reported unless quiet).
int DefineAlias(const uint8_t* quiet, const char* name, const char* text);

// Writes the alias lines, newest first.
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
