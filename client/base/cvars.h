#pragma once
// Named settings that command lines and scripts read and write as text. Each
// is bound to a variable the program reads directly; an optional setter
// reacts to a change. The session registry is saved to "wgaf.cfg"; the
// server registry only scripts reach, and it is never saved.
#include <cstdint>
#include <cstdio>
#include <lua.hpp>
#include <vector>

struct CVar;
using CVarSetter = void (*)(CVar* cvar, const void* context);

struct CVar {
  enum Type { kInt = 0, kFloat = 1, kDouble = 2, kText = 3, kUnsigned = 4 };
  enum Flags { kNotSaved = 1 };

  char* name = nullptr;  // heap copy, owned by the registry
  void* variable = nullptr;
  const void* context = nullptr;
  CVarSetter setter = nullptr;
  int flags = 0;
  int type = kInt;
  // While a value is held over the cvar (HoldCVar): the value it had before,
  // and the held one, as their bytes. Numbers only.
  bool held = false;
  uint64_t ownValue = 0;
  uint64_t heldValue = 0;
};

// Text cvars are bound to buffers of this size.
inline constexpr size_t kCVarTextSize = 256;

struct CVarRegistry {
  CVarRegistry() = default;
  ~CVarRegistry();
  CVarRegistry(const CVarRegistry&) = delete;
  CVarRegistry& operator=(const CVarRegistry&) = delete;

  std::vector<CVar> entries;  // registration order; the first of a name wins
};

extern CVarRegistry* g_session_cvars;
extern CVarRegistry* g_server_cvars;

// Both registries, empty; deleting frees their names. Safe to repeat.
void CreateCVarRegistries();
void DeleteCVarRegistries();

// Appends a copy of the record, which takes over its heap name; a record
// without a name (or a null registry) is not added and its name is freed.
void RegisterCVar(CVarRegistry* registry, const CVar& record);
// Removes the first session cvar of the name: 1 when one was removed.
int RemoveCVar(const char* name);
// What SetCVar answers for a text that "wgaf.cfg" could not give back (both
// kinds of quote, a line end, a "set" line longer than the reader takes): the
// cvar keeps its value, and the refusal is logged with its reason unless the
// command lines run quietly.
inline constexpr int kCVarRefused = -1;
// Converts the text by the cvar's type and stores it, then runs the setter:
// 1; 0 for an unknown name or a negative value of an unsigned cvar;
// kCVarRefused for a saved text that would not read back.
int SetCVar(CVarRegistry* registry, const char* name, const char* text);
// The session cvar's value as text ("%d", "%f", "'%s'", "%u"), cut to the
// buffer's size: 1 when it exists and a buffer was given. Numbers here, in
// the saved lines and in the texts SetCVar reads take the "C" form whatever
// the process locale.
int GetCVar(const char* name, char* buffer, size_t size);
// A value held over a session number cvar for a while, as a measurement
// holds its fixed settings: the cvar is set to the text as SetCVar sets it,
// and the value it had is kept aside (a second hold keeps the first value).
// While the live value is the held one, "wgaf.cfg" keeps the value kept
// aside; a value set meanwhile is the player's own and is written as it is.
// 1 when held; 0 for an unknown name or a text cvar.
int HoldCVar(const char* name, const char* text);
bool CVarHeld(const char* name);
// Ends a hold: the value kept aside comes back, stored without the setter,
// when the live value is still the held one (1); a value set meanwhile stays
// (0, as for a cvar not held).
int ReleaseCVar(const char* name);
// Writes every saved session cvar as a "set" line, then closes the file. A
// text goes between the quotes it does not hold.
void SaveCVars(FILE* file);
// The same lines, leaving the file open.
void WriteCVars(FILE* file);

// Script functions of the table Game.
int LuaGetCVar(lua_State* L);
int LuaSetCVar(lua_State* L);
int LuaGetServerCVar(lua_State* L);
int LuaSetServerCVar(lua_State* L);
