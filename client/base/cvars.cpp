/*
 * Keeps named settings in two registries and moves their values between text, the bound variables,
 * Lua and the saved "set" lines. SetCVar is the one path for text coming in: it finds the record,
 * converts by type, stores and then runs the setter; scripts and HoldCVar go through it. A hold
 * lays a temporary number over a session cvar, and WriteCVars looks past it to the value kept
 * aside. The registries must be created before use; until then lookups find nothing.
 */
#include "client/base/cvars.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/savedlines.h"
#include "gk/gamelog.h"
#include "lua/base/luanumbers.h"
#include "platform/cnames.h"
#include "platform/cnumbers.h"
#include "platform/crt.h"

CVarRegistry* g_session_cvars = nullptr;
CVarRegistry* g_server_cvars = nullptr;

namespace {

// A linear search in registration order, so the first of two equal names answers. The pointer
// points into the vector: registering or removing a cvar can leave it dangling.
CVar* FindCVar(CVarRegistry* registry, const char* name) {
  if (!registry || !name) return nullptr;
  for (CVar& cvar : registry->entries) {
    if (std::strcmp(cvar.name, name) == 0) return &cvar;
  }
  return nullptr;
}

// The leading decimal number of the text ([blanks][sign]digits[.digits]
// [exponent]), else 0. Hexadecimal numbers, "nan" and "inf" are no decimal
// numbers, and a number too large to be finite counts as 0 too: a setting
// that every later reader takes must never be a NaN or an infinity. The point
// is the point whatever locale a script has set.
double DecimalNumber(const char* text) {
  const char* p = text;
  while (plat::CIsSpace(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  for (; plat::CIsDigit(*p); ++p) ++digits;
  if (*p == '.') {
    ++p;
    for (; plat::CIsDigit(*p); ++p) ++digits;
  }
  // Digits on either side of the point count together, so ".5" and "5." are numbers while "-."
  // gives 0.
  if (digits == 0) return 0;
  if (*p == 'e' || *p == 'E') {
    // The exponent is taken only when a digit follows it: "1e+3" gives 1000, but "2e" and "2e+"
    // stop at the 2.
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (plat::CIsDigit(*exponent)) {
      p = exponent;
      while (plat::CIsDigit(*p)) ++p;
    }
  }
  // The converter sees only the span scanned above. For "0x10" that is "0", so its own hexadecimal
  // reading never applies.
  const double value = plat::CStrToD(std::string(start, p).c_str(), nullptr);
  return std::isfinite(value) ? value : 0;
}

// The range is tested before the cast, since converting a double outside float's range is
// undefined. "1e39" is finite as a double but too large here, and gives 0.
float DecimalFloat(const char* text) {
  const double value = DecimalNumber(text);
  return std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
}

// The "set" line of a text cvar holding the text: null, or why "wgaf.cfg"
// could not give the text back through it.
const char* TextCVarLine(const char* name, const char* text, std::string& line) {
  line = "set ";
  if (const char* why = AppendWordArgument(line, name)) return why;
  line.push_back(' ');
  if (const char* why = AppendQuotedArgument(line, text)) return why;
  return CheckSavedLineLength(line);
}

// Zero means the cvar is no number, which is how HoldCVar turns text cvars away.
size_t NumberSize(const CVar& cvar) {
  switch (cvar.type) {
    case CVar::kInt:
      return sizeof(int32_t);
    case CVar::kFloat:
      return sizeof(float);
    case CVar::kDouble:
      return sizeof(double);
    case CVar::kUnsigned:
      return sizeof(uint32_t);
    default:
      return 0;
  }
}

// The value's bytes in a zeroed 64-bit word, so one comparison serves all number types. It
// compares representations: 0.0 and -0.0 count as different.
uint64_t NumberBits(const CVar& cvar) {
  uint64_t bits = 0;
  std::memcpy(&bits, cvar.variable, NumberSize(cvar));
  return bits;
}

// What "wgaf.cfg" keeps of the cvar: the value kept aside while a hold's
// value is live, else the live one.
const void* SavedValue(const CVar& cvar) {
  if (cvar.held && NumberBits(cvar) == cvar.heldValue) return &cvar.ownValue;
  return cvar.variable;
}

bool IsSavedCVar(const CVarRegistry* registry, const CVar& cvar) {
  return registry == g_session_cvars && !(cvar.flags & CVar::kNotSaved);
}

// An unknown name returns no results at all to the script, rather than a pushed nil.
int PushValue(lua_State* L, CVarRegistry* registry) {
  char nameText[32];
  const CVar* cvar = FindCVar(registry, StringOrNumberText(L, 1, nameText));
  if (!cvar) return 0;
  switch (cvar->type) {
    case CVar::kInt:
      lua_pushnumber(L, *static_cast<int32_t*>(cvar->variable));
      break;
    case CVar::kFloat:
      lua_pushnumber(L, *static_cast<float*>(cvar->variable));
      break;
    case CVar::kDouble:
      lua_pushnumber(L, *static_cast<double*>(cvar->variable));
      break;
    case CVar::kText:
      lua_pushstring(L, static_cast<char*>(cvar->variable));
      break;
    case CVar::kUnsigned:
      lua_pushnumber(L, *static_cast<uint32_t*>(cvar->variable));
      break;
    default:
      return 0;
  }
  return 1;
}

int SetFromScript(lua_State* L, CVarRegistry* registry) {
  char nameText[32];
  char valueText[32];
  const char* name = StringOrNumberText(L, 1, nameText);
  const char* value = StringOrNumberText(L, 2, valueText);
  // The comparison with 1 matters: kCVarRefused is -1 and would pass as true in a plain test.
  const bool set = name && value && SetCVar(registry, name, value) == 1;
  // A setting a script changed is saved at the end of the frame, not only
  // with the session's end.
  if (set) {
    // The setter has run by now and may have changed the registry, so the record is looked up
    // afresh.
    const CVar* cvar = FindCVar(registry, name);
    if (cvar && IsSavedCVar(registry, *cvar)) ConfigDirty = true;
  }
  lua_pushboolean(L, set);
  return 1;
}

}  // namespace

// Names are released with free, so they must come from malloc or its kin. The bound variables
// belong to others and stay.
CVarRegistry::~CVarRegistry() {
  for (CVar& cvar : entries) std::free(cvar.name);
}

void CreateCVarRegistries() {
  if (!g_session_cvars) g_session_cvars = new CVarRegistry;
  if (!g_server_cvars) g_server_cvars = new CVarRegistry;
}

void DeleteCVarRegistries() {
  delete g_session_cvars;
  g_session_cvars = nullptr;
  delete g_server_cvars;
  g_server_cvars = nullptr;
}

void RegisterCVar(CVarRegistry* registry, const CVar& record) {
  if (!registry || !record.name || !record.variable) {
    // The name is taken over even when the record is turned down, so the caller must not free it
    // in either case.
    std::free(record.name);
    return;
  }
  registry->entries.push_back(record);
}

// The bound variable keeps its last value. If the name was registered twice, the later record now
// answers to it.
int RemoveCVar(const char* name) {
  if (!g_session_cvars || !name) return 0;
  auto& entries = g_session_cvars->entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (std::strcmp(it->name, name) == 0) {
      std::free(it->name);
      entries.erase(it);
      return 1;
    }
  }
  return 0;
}

int SetCVar(CVarRegistry* registry, const char* name, const char* text) {
  CVar* cvar = FindCVar(registry, name);
  if (!cvar) return 0;
  // Null acts as empty text: a float cvar becomes 0 and a text cvar empty.
  if (!text) text = "";
  switch (cvar->type) {
    case CVar::kInt:
      *static_cast<int32_t*>(cvar->variable) = plat::AtoI32(text);
      break;
    case CVar::kFloat:
      *static_cast<float*>(cvar->variable) = DecimalFloat(text);
      break;
    case CVar::kDouble:
      *static_cast<double*>(cvar->variable) = DecimalNumber(text);
      break;
    case CVar::kText: {
      char stored[kCVarTextSize];
      // The text is cut to 255 bytes before the check, so what is tested is exactly what would be
      // stored. strncpy fills the rest with zeros, which makes copying the whole buffer below well
      // defined.
      std::strncpy(stored, text, kCVarTextSize - 1);
      stored[kCVarTextSize - 1] = '\0';
      std::string line;
      const char* why = IsSavedCVar(registry, *cvar) ? TextCVarLine(cvar->name, stored, line) : nullptr;
      if (why) {
        // A saved text that would come back otherwise at the next start is
        // not taken now: the player sees why while the old one still holds.
        if (!CommandQuietMode) {
          LogPrintf(g_game_log, "set: '%s' keeps its value; wgaf.cfg could not keep the new one, as %s",
                    LogName(cvar->name).c_str(), why);
        }
        return kCVarRefused;
      }
      std::memcpy(cvar->variable, stored, kCVarTextSize);
      break;
    }
    case CVar::kUnsigned: {
      const int32_t value = plat::AtoI32(text);
      // Left before the store, so "-5" changes nothing and runs no setter.
      if (value < 0) return 0;
      *static_cast<uint32_t*>(cvar->variable) = static_cast<uint32_t>(value);
      break;
    }
    default:
      return 0;
  }
  // Runs after the store, so the setter finds the new value in the variable. It also runs when the
  // value is the same as before.
  if (cvar->setter) cvar->setter(cvar, cvar->context);
  return 1;
}

// With a live value of 60, holding "30" keeps 60 aside. Holding "20" next still keeps 60, because
// the live 30 is the held value; had 45 been set in between, 45 would be kept instead.
int HoldCVar(const char* name, const char* text) {
  CVar* cvar = FindCVar(g_session_cvars, name);
  if (!cvar || NumberSize(*cvar) == 0) return 0;
  // Held already: the value kept aside stays, unless one was set meanwhile.
  const uint64_t own = cvar->held && NumberBits(*cvar) == cvar->heldValue ? cvar->ownValue : NumberBits(*cvar);
  if (SetCVar(g_session_cvars, name, text) != 1) return 0;
  // The setter may have run anything; the record is looked up again.
  cvar = FindCVar(g_session_cvars, name);
  if (!cvar) return 0;
  cvar->held = true;
  cvar->ownValue = own;
  // Read back from the variable rather than from the text, so a value the setter adjusted is still
  // recognised as the held one.
  cvar->heldValue = NumberBits(*cvar);
  return 1;
}

bool CVarHeld(const char* name) {
  const CVar* cvar = FindCVar(g_session_cvars, name);
  return cvar && cvar->held;
}

int ReleaseCVar(const char* name) {
  CVar* cvar = FindCVar(g_session_cvars, name);
  if (!cvar || !cvar->held) return 0;
  // The hold ends whichever way the next test goes.
  cvar->held = false;
  if (NumberBits(*cvar) != cvar->heldValue) return 0;
  std::memcpy(cvar->variable, &cvar->ownValue, NumberSize(*cvar));
  return 1;
}

int GetCVar(const char* name, char* buffer, size_t size) {
  const CVar* cvar = FindCVar(g_session_cvars, name);
  if (!cvar || !buffer || size == 0) return 0;
  switch (cvar->type) {
    case CVar::kInt:
      std::snprintf(buffer, size, "%d", *static_cast<int32_t*>(cvar->variable));
      break;
    case CVar::kFloat:
      plat::CFormat(buffer, size, "%f", static_cast<double>(*static_cast<float*>(cvar->variable)));
      break;
    case CVar::kDouble:
      plat::CFormat(buffer, size, "%f", *static_cast<double*>(cvar->variable));
      break;
    case CVar::kText:
      std::snprintf(buffer, size, "'%s'", static_cast<char*>(cvar->variable));
      break;
    case CVar::kUnsigned:
      std::snprintf(buffer, size, "%u", *static_cast<uint32_t*>(cvar->variable));
      break;
    default:
      // A record of unknown type still counts as found, with an empty text.
      buffer[0] = '\0';
      break;
  }
  return 1;
}

void WriteCVars(FILE* file) {
  if (file && g_session_cvars) {
    for (const CVar& cvar : g_session_cvars->entries) {
      if (cvar.flags & CVar::kNotSaved) continue;
      const void* value = SavedValue(cvar);
      switch (cvar.type) {
        case CVar::kInt:
          std::fprintf(file, "set %s \"%d\"\n", cvar.name, *static_cast<const int32_t*>(value));
          break;
        case CVar::kFloat:
          plat::CPrint(file, "set %s \"%f\"\n", cvar.name, static_cast<double>(*static_cast<const float*>(value)));
          break;
        case CVar::kDouble:
          plat::CPrint(file, "set %s \"%f\"\n", cvar.name, *static_cast<const double*>(value));
          break;
        case CVar::kText: {
          std::string line;
          // Checked again although SetCVar checks too: the program can write the bound buffer
          // directly. An unwritable text loses only its own line.
          if (const char* why = TextCVarLine(cvar.name, static_cast<char*>(cvar.variable), line)) {
            LogPrintf(g_game_log, "wgaf.cfg: '%s' is not written, as %s", LogName(cvar.name).c_str(), why);
          } else {
            std::fprintf(file, "%s\n", line.c_str());
          }
          break;
        }
        case CVar::kUnsigned:
          std::fprintf(file, "set %s \"%u\"\n", cvar.name, *static_cast<const uint32_t*>(value));
          break;
        default:
          break;
      }
    }
  }
}

void SaveCVars(FILE* file) {
  if (!file) return;
  WriteCVars(file);
  std::fclose(file);
}

int LuaGetCVar(lua_State* L) { return PushValue(L, g_session_cvars); }
int LuaSetCVar(lua_State* L) { return SetFromScript(L, g_session_cvars); }
int LuaGetServerCVar(lua_State* L) { return PushValue(L, g_server_cvars); }
int LuaSetServerCVar(lua_State* L) { return SetFromScript(L, g_server_cvars); }
