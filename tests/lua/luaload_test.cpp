#include "lua/luaload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lua/luapcall.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;
using testing::HasSubstr;

class LuaLoad : public testing::Test {
 protected:
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
};

TEST_F(LuaLoad, DiskScriptsLoadThroughEveryEntryPoint) {
  dir.write("scripts/value.lua", "return (... or 'none'), 42\n");
  dir.write("mods/deep/mod.lua", "return {name = ..., loaded = true}\n");
  dir.write("pkg/init.lua", "return 'package init'\n");
  ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectEvals(L, {
                              {"select(2, dofile('scripts/value.lua'))", "42"},
                              {"loadfile('scripts/value.lua')('arg')", "arg"},
                              {"require('mods.deep.mod').name", "mods.deep.mod"},
                              {"require('mods.deep.mod') == package.loaded['mods.deep.mod']", "true"},
                              {"require('pkg')", "package init"},
                          });
}

TEST_F(LuaLoad, MissingScriptsReportCannotOpen) {
  ScriptState state;
  lua_State* L = state.get();
  EXPECT_THAT(RunChunk(L, "dofile('nowhere.lua')"), HasSubstr("cannot open nowhere.lua: No such file or directory"));
  EXPECT_EQ(Eval(L, "select(2, loadfile('nowhere.lua'))"), "cannot open nowhere.lua: No such file or directory");
  EXPECT_EQ(Eval(L, "select('#', loadfile('nowhere.lua'))"), "2");
  ASSERT_EQ(LuaLoadFile(L, "nowhere.lua"), LUA_ERRFILE);
  lua_pop(L, 1);
  EXPECT_THAT(RunChunk(L, "require('no.such')"),
              HasSubstr("module 'no.such' not found:\n\tno field package.preload['no.such']\n"
                        "\tno file './no/such.lua'\n\tno file './no/such/init.lua'\n"));
}

TEST_F(LuaLoad, ModuleThatFailsToCompileNamesItsFile) {
  dir.write("broken.lua", "return +\n");
  ScriptState state;
  EXPECT_THAT(RunChunk(state.get(), "require('broken')"),
              HasSubstr("error loading module 'broken' from file 'broken.lua':\n\tbroken.lua:1: unexpected symbol"));
}

TEST_F(LuaLoad, EnvironmentDoesNotChangeThePackagePath) {
  dir.write("elsewhere/hidden.lua", "return 1\n");
  setenv("LUA_PATH", "./elsewhere/?.lua", 1);
  ScriptState state;
  unsetenv("LUA_PATH");
  EXPECT_EQ(Eval(state.get(), "package.path"), "./?.lua;./?/init.lua");
  EXPECT_THAT(RunChunk(state.get(), "require('hidden')"), HasSubstr("module 'hidden' not found"));
}

TEST_F(LuaLoad, FirstLineCommentAndPrecompiledChunks) {
  dir.write("shebang.lua", "#!/usr/bin/lua this line is skipped\nlocal x = 1\nerror('line three')\n");
  dir.write("onlycomment.lua", "# nothing else");
  ScriptState state;
  lua_State* L = state.get();
  // The skipped line still counts, so line numbers match the file.
  EXPECT_THAT(RunChunk(L, "dofile('shebang.lua')"), HasSubstr("shebang.lua:3: line three"));
  EXPECT_EQ(Eval(L, "select('#', dofile('onlycomment.lua'))"), "0");

  ASSERT_EQ(RunChunk(L,
                     "local f = io.open('compiled.luac', 'wb')\n"
                     "f:write(string.dump(function(a) return 'compiled ' .. a end)) f:close()\n"
                     "f = io.open('commented.luac', 'wb')\n"
                     "f:write('#!lua\\n' .. string.dump(function() return 'after comment' end)) f:close()\n"),
            "");
  EXPECT_EQ(Eval(L, "loadfile('compiled.luac')('chunk')"), "compiled chunk");
  EXPECT_EQ(Eval(L, "dofile('commented.luac')"), "after comment");
}

TEST_F(LuaLoad, LargeScriptsLoadAcrossManyBlocks) {
  std::string big = "local t = {}\n";
  for (int i = 0; i < 2000; ++i) big += "t[#t + 1] = " + std::to_string(i) + "\n";
  big += "return #t, t[2000]\n";
  dir.write("big.lua", big);
  ScriptState state;
  EXPECT_EQ(Eval(state.get(), "table.concat({dofile('big.lua')}, ' ')"), "2000 1999");
}

}  // namespace
