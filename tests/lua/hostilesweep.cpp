// The hostile-argument sweep of the script surface (see hostilesweep.h).
#include "tests/lua/hostilesweep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gk/net/gknet.h"
#include "lua/base/luaregister.h"
#include "platform/files.h"
#include "tests/lua/childprocess.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace luatest {

namespace {

// The argument sets, as the global array HOSTILE of {n = count, ...}.
const char* const kHostileSets = R"(
  local f = function() end
  local fail = function() error('hostile metamethod') end
  local trap = setmetatable({}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,
                                 __call = fail, __eq = fail, __lt = fail, __concat = fail})
  local sink = {done = f, err = f, write = f, header = f, writefunction = f, headerfunction = f,
                readfunction = f, putData = 'x', file = 'x', data = 'x', type = 'x', 'x', 2,
                position = gvector(1, 2, 3), orientation = quaternion(0, 0, 0, 1)}
  local long = string.rep('x', 70000)
  HOSTILE = {
    {n = 0}, {n = 1, nil}, {n = 3, nil, nil, nil},
    {n = 1, 0}, {n = 1, -1}, {n = 1, 2^31}, {n = 1, -2^31 - 1}, {n = 1, 2^53}, {n = 1, 1e308},
    {n = 1, -1e308}, {n = 1, 1/0}, {n = 1, -1/0}, {n = 1, 0/0}, {n = 1, 0.5},
    {n = 1, ''}, {n = 1, '\0'}, {n = 1, long}, {n = 1, '%s%n%d%x'}, {n = 1, '-1'}, {n = 1, '0x7fffffff'},
    {n = 1, {}}, {n = 1, sink}, {n = 1, trap}, {n = 1, true}, {n = 1, false}, {n = 1, f},
    {n = 1, coroutine.create(f)}, {n = 1, newproxy(true)}, {n = 1, gvector(1, 2, 3)}, {n = 1, quaternion(0, 0, 0, 1)},
    {n = 1, EventBuffer()},
    {n = 2, 0, 0}, {n = 2, -1, long}, {n = 2, '', 0/0}, {n = 2, f, f}, {n = 2, sink, sink}, {n = 2, 1, trap},
    {n = 3, {}, {}, {}}, {n = 3, trap, trap, trap}, {n = 3, 2^31, -2^31 - 1, 2^32},
    {n = 4, 1e308, -1e308, 0/0, 1/0}, {n = 5, '', '', '', '', ''},
    {n = 6, 0, 0, 0, 0, 0, 0}, {n = 6, -1, -1, -1, -1, -1, -1},
    {n = 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
  }
)";

// One library's functions: a global table (or "_G" for globals) with the
// names registered into it, or a userdata class known by its metatable.
struct Batch {
  std::string table;
  std::vector<std::string> names;
  std::string maker;  // an expression for a fresh instance, or ""
};

std::vector<Batch> RegisteredBatches(const SweepStateMaker& make) {
  std::vector<Batch> batches;
  std::map<std::string, size_t> index;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver([&](const char* table, const char* name) {
    const std::string key = table ? table : "_G";
    auto [at, added] = index.emplace(key, batches.size());
    if (added) batches.push_back(Batch{key, {}, ""});
    // A function the program registers again over the Lua layer's own is
    // swept once, as it stands after the registration.
    std::vector<std::string>& names = batches[at->second].names;
    const std::string function = name ? name : "";
    if (std::find(names.begin(), names.end(), function) == names.end()) names.push_back(function);
  });
  std::unique_ptr<SweepState> state = make();
  SetLuaRegistrationObserver(std::move(previous));
  lua_State* L = state->L();
  for (Batch& batch : batches) {
    if (batch.table == "_G") continue;
    // A class: its metatable is registered under its name and calling it
    // makes an instance.
    luaL_getmetatable(L, batch.table.c_str());
    lua_getglobal(L, batch.table.c_str());
    if (lua_istable(L, -2) && lua_getmetatable(L, -1)) {
      lua_getfield(L, -1, "__call");
      if (lua_isfunction(L, -1)) batch.maker = batch.table + "()";
      lua_pop(L, 2);
    }
    lua_pop(L, 2);
  }
  // The module's handle types carry their methods in their metatables.
  const struct {
    const char* metatable;
    const char* maker;
  } kHandles[] = {
      {"CURL.easy", "cURL.easy_init()"}, {"CURL.multi", "cURL.multi_init()"}, {"CURL.shared", "cURL.share_init()"}};
  for (const auto& handle : kHandles) {
    Batch batch{handle.metatable, {}, handle.maker};
    luaL_getmetatable(L, handle.metatable);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_isfunction(L, -1)) batch.names.push_back(lua_tostring(L, -2));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(batch.names.begin(), batch.names.end());
    batches.push_back(batch);
  }
  return batches;
}

// Pushes the function to call, or nothing (false) when the name does not
// hold one.
bool PushFunction(lua_State* L, const Batch& batch, const std::string& name) {
  if (batch.table == "_G") {
    lua_getglobal(L, name.c_str());
  } else if (batch.table.find('.') != std::string::npos) {
    luaL_getmetatable(L, batch.table.c_str());
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
  } else {
    lua_getglobal(L, batch.table.c_str());
    lua_getfield(L, -1, name.c_str());
    if (lua_isnil(L, -1)) {  // an operator sits in the instance metatable
      lua_pop(L, 1);
      luaL_getmetatable(L, batch.table.c_str());
      lua_getfield(L, -1, name.c_str());
      lua_remove(L, -2);
    }
    lua_remove(L, -2);
  }
  // Class constructors are tables with __call.
  if (lua_isfunction(L, -1)) return true;
  if (luaL_getmetafield(L, -1, "__call")) {
    lua_pop(L, 1);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

// Runs one batch in this (child) process; returns what went wrong, or "".
std::string SweepBatch(const SweepStateMaker& make, const Batch& batch, const std::string& progressFile) {
  // Socket calls resolve nothing: no hostile text ever becomes a lookup.
  SetResolverFunction([](const ResolveQuery&, std::vector<plat::SocketAddress>*) { return 11001; });
  std::unique_ptr<SweepState> state = make();
  lua_State* L = state->L();
  if (std::string error = luatest::RunChunk(L, kHostileSets); !error.empty()) return "sets: " + error;
  std::string problems;
  size_t calls = 0;
  if (batch.maker.size()) {
    if (std::string error = luatest::RunChunk(L, "MAKE = function() return " + batch.maker + " end"); !error.empty()) {
      return "maker: " + error;
    }
  }
  lua_getglobal(L, "HOSTILE");
  const int sets = lua_gettop(L);
  const int setCount = static_cast<int>(lua_objlen(L, sets));
  const int base = lua_gettop(L);
  const int progress = open(progressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Each function's calls run in a folder of their own: a file one function
  // writes under a hostile name (a recording named "1e+308") is not another
  // function's input, which could then legitimately run for days (a
  // playback of it with a preroll of 2^31 ms).
  size_t folder = 0;
  for (const std::string& name : batch.names) {
    const std::string own = batch.table + "-" + std::to_string(folder++);
    if (mkdir(own.c_str(), 0700) != 0 || chdir(own.c_str()) != 0) problems += "cannot enter " + own + "\n";
    if (progress >= 0) {
      const std::string line = batch.table + "." + name + "\n";
      if (pwrite(progress, line.data(), line.size(), 0) < 0 || ftruncate(progress, line.size()) != 0) {
        problems += "cannot note progress\n";
      }
    }
    for (int set = 1; set <= setCount; ++set) {
      for (int withInstance = 0; withInstance < (batch.maker.empty() ? 1 : 2); ++withInstance) {
        lua_settop(L, base);
        if (!PushFunction(L, batch, name)) break;
        int nargs = 0;
        if (withInstance) {
          lua_getglobal(L, "MAKE");
          if (lua_pcall(L, 0, 1, 0) != 0) {
            lua_settop(L, base);
            continue;
          }
          nargs = 1;
        }
        lua_rawgeti(L, sets, set);
        lua_getfield(L, -1, "n");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        const int args = lua_gettop(L);
        for (int i = 1; i <= n; ++i) lua_rawgeti(L, args, i);
        lua_remove(L, args);
        nargs += n;
        lua_pcall(L, nargs, LUA_MULTRET, 0);
        ++calls;
        if (lua_gettop(L) < base) {
          problems += name + " with set " + std::to_string(set) + " took values off the caller's stack\n";
        }
        lua_settop(L, base);
      }
    }
    // What the calls scheduled or queued runs too.
    state->Pump();
    if (lua_gettop(L) != base) {
      problems += "the stack changed by " + std::to_string(lua_gettop(L) - base) + " after " + name + "\n";
      lua_settop(L, base);
    }
    if (chdir("..") != 0) problems += "cannot leave " + own + "\n";
  }
  if (progress >= 0) close(progress);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  state->Pump();
  if (lua_gettop(L) != 0) problems += "the stack changed after collection\n";
  state.reset();
  SetResolverFunction(nullptr);
  return std::to_string(calls) + " calls\n" + problems;
}

}  // namespace

void SweepEveryRegisteredFunction(const SweepStateMaker& make, size_t minimumBatches,
                                  const std::vector<std::string>& required) {
  const std::vector<Batch> batches = RegisteredBatches(make);
  ASSERT_GE(batches.size(), minimumBatches);
  for (const std::string& table : required) {
    const auto found = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.table == table; });
    EXPECT_NE(found, batches.end()) << table << " is not swept";
    if (found != batches.end()) {
      EXPECT_FALSE(found->names.empty()) << table;
    }
  }
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  const std::string progressFile = dir.file("progress.txt");
  size_t total = 0;
  for (const Batch& batch : batches) {
    SCOPED_TRACE(batch.table);
    // The bounds only tell a hung call from a slow one, so they count the
    // batch's own processor time, which a loaded machine does not stretch: a
    // batch takes seconds of it (more under ThreadSanitizer), a call that
    // spins takes all it gets, and one that blocks takes none for a minute.
    ChildResult result = RunInChild([&] { return SweepBatch(make, batch, progressFile); }, 60000, 240000);
    EXPECT_TRUE(result.finished) << result.status << " in "
                                 << plat::ReadWholeFile(progressFile).value_or("(no call yet)");
    // The first line counts the calls; anything after it is a problem.
    const size_t cut = result.output.find('\n');
    EXPECT_GT(std::atoi(result.output.c_str()), 0) << result.output;
    EXPECT_EQ(cut == std::string::npos ? result.output : result.output.substr(cut + 1), "");
    total += static_cast<size_t>(std::atoi(result.output.c_str()));
  }
  std::printf("%zu calls in %zu libraries\n", total, batches.size());
}

}  // namespace luatest
