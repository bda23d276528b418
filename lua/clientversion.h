#pragma once
// The client's build and version for the scripts (Game.GetClientBuildNumber
// and Game.GetClientVersion). The version comes from "kessaran.lfv" in the
// start directory: one file serves several client platforms, each line keyed
// by a hash of a platform's component names.
#include <lua.hpp>
#include <string>

#include "gk/wincore.h"

// The working directory the program recorded at start-up (normally the
// install directory): the start-up's g_start_directory under the name the
// script layer knows it by. While it is empty the current directory stands in.
inline constexpr auto& StartDirectory = g_start_directory;

// The version the file at path gives this client, or "???" when none.
std::string ReadClientVersionFile(const char* path);

// Game.GetClientBuildNumber: always "1".
int LuaGetClientBuildNumber(lua_State* L);
// Game.GetClientVersion: read once, then the same answer for the whole run.
int LuaGetClientVersion(lua_State* L);
// Forgets the remembered answer, so the next call reads the file again.
void ForgetClientVersion();
