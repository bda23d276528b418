// The table gkmisc: game time, differences of wrapping millisecond stamps,
// dates in the game's calendar, the host name and natural string order.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "gk/gameclock.h"
#include "gk/strnatcmp.h"
#include "lua/base/luaregister.h"
#include "lua/looseargs.h"
#include "lua/scriptlibraries.h"

namespace {

// The in-game calendar runs this many years ahead of the real one.
constexpr int kCalendarYearOffset = 2428;

int GetGameTime(lua_State* L) {
  // The cast keeps the low 32 bits, so the stamp is never negative and starts again from 0 after
  // 4294967295; DiffTime allows for that.
  lua_pushnumber(L, static_cast<uint32_t>(GetGameTimeMs()));
  return 1;
}

// Gives b - a modulo 2^32 as a signed number, which stays right across one wrap: from 4294967290
// to 10 is 16. Unsigned subtraction keeps the wrap defined. Distances of 2^31 and more come out
// negative.
int DiffTime(lua_State* L) {
  const uint64_t a = static_cast<uint64_t>(TruncateToInt64(LooseNumber(L, 1)));
  const uint64_t b = static_cast<uint64_t>(TruncateToInt64(LooseNumber(L, 2)));
  lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(b - a)));
  return 1;
}

void SetIntField(lua_State* L, const char* key, int value) {
  lua_pushinteger(L, value);
  // The value lies on top, so the table is at -2; lua_setfield pops the value and leaves the table
  // on top for the next field.
  lua_setfield(L, -2, key);
}

int Date(lua_State* L) {
  const char* format = luaL_optstring(L, 1, "%c");
  // -1 stands for the current time, so a script that passes -1 itself gets the same as one that
  // passes nothing.
  const int64_t when = TruncateToInt64(luaL_opt(L, luaL_checknumber, 2, -1));
  // Beyond what time_t holds the time cannot be converted.
  if (when == INT64_MAX || when == INT64_MIN) {
    lua_pushnil(L);
    return 1;
  }
  const time_t t = when == -1 ? std::time(nullptr) : static_cast<time_t>(when);
  std::tm tm{};
  bool converted;
  // A leading exclamation mark asks for UTC and is removed before the format is compared or used.
  if (*format == '!') {
    ++format;
    converted = gmtime_r(&t, &tm) != nullptr;
  } else {
    converted = localtime_r(&t, &tm) != nullptr;
  }
  // A year that the game's calendar cannot hold counts as not converted.
  if (!converted || tm.tm_year > INT_MAX - 1900 - kCalendarYearOffset) {
    lua_pushnil(L);
    return 1;
  }
  if (std::strcmp(format, "*t") == 0) {
    lua_createtable(L, 0, 9);
    SetIntField(L, "sec", tm.tm_sec);
    SetIntField(L, "min", tm.tm_min);
    SetIntField(L, "hour", tm.tm_hour);
    SetIntField(L, "day", tm.tm_mday);
    SetIntField(L, "month", tm.tm_mon + 1);
    // tm_year counts from 1900: for 2024 it is 124, and the script sees 124 + 1900 + 2428 = 4452.
    SetIntField(L, "year", tm.tm_year + 1900 + kCalendarYearOffset);
    SetIntField(L, "wday", tm.tm_wday + 1);
    SetIntField(L, "yday", tm.tm_yday + 1);
    lua_pushboolean(L, tm.tm_isdst > 0);
    lua_setfield(L, -2, "isdst");
    return 1;
  }
  // strftime adds the 1900 itself, so only the calendar's offset goes in. The weekday and day of
  // the year stay those of the real date.
  tm.tm_year += kCalendarYearOffset;
  char text[256];
  const size_t n = std::strftime(text, sizeof text, format, &tm);
  if (n == 0) return luaL_error(L, "`date' format too long");
  lua_pushlstring(L, text, n);
  return 1;
}

int GKGetHostName(lua_State* L) {
  char name[256] = {};
  // One byte less than the zeroed array is offered, so the name is terminated even if it had to be
  // cut.
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) {
    lua_pushstring(L, "unknown host name");
  } else {
    name[sizeof name - 1] = '\0';
    lua_pushstring(L, name);
  }
  return 1;
}

// Both comparisons come through here and differ only in foldCase; an argument that is neither
// string nor number raises a Lua error.
int NatCompare(lua_State* L, int foldCase) {
  const char* a = luaL_checkstring(L, 1);
  const char* b = luaL_checkstring(L, 2);
  lua_pushinteger(L, strnatcmp(a, b, foldCase));
  return 1;
}

int StrNatCmp(lua_State* L) { return NatCompare(L, 0); }
int StrNatCaseCmp(lua_State* L) { return NatCompare(L, 1); }

const luaL_Reg kGkMiscFunctions[] = {
    {"GetGameTime", GetGameTime},
    {"DiffTime", DiffTime},
    {"date", Date},
    {"GKGetHostName", GKGetHostName},
    {"strnatcmp", StrNatCmp},
    {"strnatcasecmp", StrNatCaseCmp},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGkMiscLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkmisc", kGkMiscFunctions); }
