/*
 * Tests how scripts are found and loaded from the disk, from an archive and from memory, through
 * dofile, loadfile, require and the C entry points. Each test runs inside its own temporary
 * directory, so relative script names and the package path resolve there. The archive fixture
 * writes and opens its archive before the test body creates a Lua state, and unloads everything
 * afterwards because the file layer is shared by the whole process. Results and error messages are
 * compared as text.
 */
#include "lua/base/luaload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gk/vfs.h"
#include "lua/base/luapcall.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;
using testing::HasSubstr;

class LuaLoad : public testing::Test {
 protected:
  // Must be declared before cd, which is built from its path and is destroyed first.
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
};

TEST_F(LuaLoad, DiskScriptsLoadThroughEveryEntryPoint) {
  // The chunk's "..." holds its call arguments: dofile passes none, so the first result is 'none'
  // and select(2, ...) picks 42, while the function from loadfile receives 'arg'.
  dir.write("scripts/value.lua", "return (... or 'none'), 42\n");
  // require passes the module name to the chunk and turns its dots into directory separators, so
  // mods.deep.mod loads mods/deep/mod.lua.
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

// An archive and memory files for one test; the file layer forgets them after.
class ArchivedScripts : public LuaLoad {
 protected:
  void SetUp() override {
    qva::ArchiveWriter writer;
    const struct {
      const char* name;
      const char* text;
      uint32_t codec;
      bool encipher;
    } entries[] = {
        {"archmod.lua", "return 'archive module'", kCodecLzhuf, true},
        {"scripts/arch.lua", "local a = ... return 'archive script ' .. tostring(a)", kCodecStored, false},
        {"scripts/fails.lua", "\nerror('from the archive')", kCodecLzss, false},
        {"shadowed.lua", "return 'archive wins'", kCodecLz4, true},
        {"pkg/init.lua", "return 'archived package'", kCodecStored, true},
    };
    // The entries mix four codecs with enciphered and plain storage, so the lookups below also
    // cover decoding.
    for (const auto& e : entries) ASSERT_TRUE(writer.Add(e.name, e.text, e.codec, e.encipher));
    ASSERT_TRUE(writer.Write(dir.file("media.qva")));
    ASSERT_EQ(OpenArchive(dir.file("media.qva").c_str()), 0);
    const std::string memory = "return 'memory module'";
    VfsAddMemoryFile("memmod.lua", memory.data(), memory.size());
    // The same name exists in the archive with another text, so the result tells which source was
    // used.
    dir.write("shadowed.lua", "return 'disk'");
    dir.write("diskonly.lua", "return 'disk only'");
  }
  void TearDown() override {
    // An archive left open would change later tests: its pkg/init.lua comes before the disk file
    // of that name, which DiskScriptsLoadThroughEveryEntryPoint expects to load.
    CloseArchives();
    VfsRemoveFile("memmod.lua");
  }
};

TEST_F(ArchivedScripts, EntriesComeFirstThenTheDisk) {
  ScriptState state;
  lua_State* L = state.get();
  // Archive entries are found whatever the letter case, as SCRIPTS/Arch.LUA shows.
  luatest::ExpectEvals(L, {
                              {"dofile('scripts/arch.lua')", "archive script nil"},
                              {"loadfile('SCRIPTS/Arch.LUA')(1)", "archive script 1"},
                              {"require('archmod')", "archive module"},
                              {"require('memmod')", "memory module"},
                              {"require('pkg')", "archived package"},
                              {"dofile('memmod.lua')", "memory module"},
                              {"dofile('shadowed.lua')", "archive wins"},
                              {"dofile('diskonly.lua')", "disk only"},
                          });
  luatest::ExpectErrors(L, {{"dofile('scripts/fails.lua')", "scripts/fails.lua:2: from the archive"}});
  // No state is passed in, yet the script's result is read from L: the runner uses the state that
  // ScriptState set up.
  EXPECT_EQ(RunLuaScript("scripts/arch.lua"), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "archive script nil");
}

TEST_F(LuaLoad, MissingScriptsReportCannotOpen) {
  ScriptState state;
  lua_State* L = state.get();
  EXPECT_THAT(RunChunk(L, "dofile('nowhere.lua')"), HasSubstr("cannot open nowhere.lua: No such file or directory"));
  // loadfile doesn't raise: it returns nil and the message, hence two values. dofile turns the
  // same message into an error.
  EXPECT_EQ(Eval(L, "select(2, loadfile('nowhere.lua'))"), "cannot open nowhere.lua: No such file or directory");
  EXPECT_EQ(Eval(L, "select('#', loadfile('nowhere.lua'))"), "2");
  ASSERT_EQ(LuaLoadFile(L, "nowhere.lua"), LUA_ERRFILE);
  lua_pop(L, 1);
  // The message lists the places tried in order: package.preload, then both path templates with
  // the dot replaced by a slash.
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
  // Lua's package library normally reads LUA_PATH while it is being opened, so the variable has to
  // be set before the state is created and can be removed right after.
  setenv("LUA_PATH", "./elsewhere/?.lua", 1);
  ScriptState state;
  unsetenv("LUA_PATH");
  EXPECT_EQ(Eval(state.get(), "package.path"), "./?.lua;./?/init.lua");
  EXPECT_THAT(RunChunk(state.get(), "require('hidden')"), HasSubstr("module 'hidden' not found"));
}

TEST_F(LuaLoad, FirstLineCommentAndPrecompiledChunks) {
  dir.write("shebang.lua", "#!/usr/bin/lua this line is skipped\nlocal x = 1\nerror('line three')\n");
  // With no newline after the comment the file ends inside the skipped line, and loads as an empty
  // chunk that returns nothing.
  dir.write("onlycomment.lua", "# nothing else");
  ScriptState state;
  lua_State* L = state.get();
  // The skipped line still counts, so line numbers match the file.
  EXPECT_THAT(RunChunk(L, "dofile('shebang.lua')"), HasSubstr("shebang.lua:3: line three"));
  EXPECT_EQ(Eval(L, "select('#', dofile('onlycomment.lua'))"), "0");

  // The files are opened in binary mode because string.dump returns bytecode. The second one has a
  // comment line in front, so the loader must skip that line and still recognise the precompiled
  // chunk after it.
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
  // Makes about 33,000 bytes of source. Value i is stored at index i + 1, so t[2000] is 1999; text
  // lost or repeated between blocks would break the syntax or change these two numbers.
  std::string big = "local t = {}\n";
  for (int i = 0; i < 2000; ++i) big += "t[#t + 1] = " + std::to_string(i) + "\n";
  big += "return #t, t[2000]\n";
  dir.write("big.lua", big);
  ScriptState state;
  EXPECT_EQ(Eval(state.get(), "table.concat({dofile('big.lua')}, ' ')"), "2000 1999");
}

}  // namespace
