/*
 * Runs the gkini functions from Lua against real files in a temporary directory. The tests change
 * into that directory before any script runs, because config.ini and other.ini are named without a
 * path. Scripts write and read back through gkini, and the file text or the C++ ini interface then
 * confirms what reached the disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "gk/inifile.h"
#include "platform/files.h"
#include "tests/lua/luatest.h"
#include "tests/support/capturedlog.h"
#include "tests/support/commalocale.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::RunChunk;
using luatest::ScriptState;

TEST(GkIni, ReadsAnyFileAndWritesConfigIni) {
  kestest::TempDir dir;
  kestest::ScopedChdir chdir(dir.path());
  dir.write("other.ini", "[Other]\nkey=from other\nnumber=41\n");
  ScriptState state;
  lua_State* L = state.get();
  // Reads can name a file in their fourth argument, while the writes here name none and go to
  // config.ini. That is how the last two lines carry a value from one file to the other.
  ASSERT_EQ(RunChunk(L, R"(
    gkini.WriteInt('Kessaran', 'count', 12)
    gkini.WriteString('Kessaran', 'name', 'pilot')
    gkini.WriteInt(nil, 'top', '7')
    gkini.WriteInt('Kessaran', 'junk', {})
    gkini.WriteString('Kessaran', 5, 6)
    v = gkini.ReadString('Other', 'key', 'none', 'other.ini')
    gkini.WriteString('Other', 'key', v)
  )"),
            "");
  const std::string longDefault(1500, 'x');
  lua_pushlstring(L, longDefault.data(), longDefault.size());
  lua_setglobal(L, "long");
  // A value that is no number is stored as 0, so 'junk' gives 0 and not the default 3; a default
  // that is no number also counts as 0. A nil section and '' mean the same place. Returned text is
  // limited to 1023 characters, even when it is the 1500-character default.
  luatest::ExpectEvals(L, {
                              {"gkini.ReadInt('Kessaran', 'count', 0)", "12"},
                              {"gkini.ReadString('Kessaran', 'name', '')", "pilot"},
                              {"gkini.ReadInt('', 'top', 0)", "7"},
                              {"gkini.ReadInt(nil, 'top', 0)", "7"},
                              {"gkini.ReadInt('Kessaran', 'junk', 3)", "0"},
                              {"gkini.ReadString('Kessaran', '5', '')", "6"},
                              {"gkini.ReadInt('Kessaran', 'missing', 99)", "99"},
                              {"gkini.ReadInt('Kessaran', 'missing', 'nope')", "0"},
                              {"gkini.ReadString('Kessaran', 'missing', 'dflt')", "dflt"},
                              {"gkini.ReadInt('Other', 'number', 0, 'other.ini')", "41"},
                              {"#gkini.ReadString('Kessaran', 'missing', long)", "1023"},
                          });
  // The value read from other.ini went to config.ini; other.ini is as it was.
  EXPECT_EQ(*plat::ReadWholeFile("other.ini"), "[Other]\nkey=from other\nnumber=41\n");
  char value[64] = {};
  // Reads through the C++ interface, so the check does not depend on the Lua functions under test.
  TheIniFuncs()->GetString("Other", "key", "", value, sizeof value, "config.ini");
  EXPECT_STREQ(value, "from other");
  luatest::ExpectErrors(L, {
                               {"gkini.ReadInt('s')", "string expected, got no value"},
                               {"gkini.WriteString('s', 'k')", "string expected, got no value"},
                           });
}

// A script cannot forge sections of config.ini through a value, key or
// section with a line break: nothing is written and one line is logged.
TEST(GkIni, LineBreaksNeverReachConfigIni) {
  kestest::TempDir dir;
  kestest::ScopedChdir chdir(dir.path());
  const std::string before = "[Kessaran]\nname=pilot\n";
  dir.write("config.ini", before);
  ScriptState state;
  kestest::CapturedLog log;
  // Inside the raw string the backslashes reach Lua unchanged, and Lua turns \n and \0 into the
  // actual bytes. In the last call the zero byte comes before the line break, so the text ends at
  // 'v' and is accepted.
  ASSERT_EQ(RunChunk(state.get(), R"(
    gkini.WriteString('Kessaran', 'name', 'v\n[Security]\npw=evil')
    gkini.WriteString('Kessaran', 'name\r\n[Security]\npw', 'evil')
    gkini.WriteString('Security]\n[Kessaran', 'pw', 'evil')
    gkini.WriteString('Kessaran', 'name', 'v\0\n[Security]')
  )"),
            "");
  EXPECT_EQ(*plat::ReadWholeFile("config.ini"), "[Kessaran]\nname=v\n");  // only the last, cut at its zero byte
  size_t lines = 0;
  for (size_t at = log.text.find("Cannot write to config.ini: "); at != std::string::npos;
       at = log.text.find("Cannot write to config.ini: ", at + 1))
    ++lines;
  // Three refused writes give three messages; the fourth write succeeds and adds none.
  EXPECT_EQ(lines, 3u) << log.text;
  luatest::ExpectEvals(state.get(), {{"gkini.ReadString('Security', 'pw', 'none')", "none"}});
}

// A number the script hands over is written as the program reads numbers,
// with a point, whatever locale the script has set; a text the script made
// for itself is written as it is.
TEST(GkIni, ANumberIsWrittenWithAPointWhateverLocaleTheScriptSets) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  kestest::ProcessLocale restore;
  kestest::TempDir dir;
  kestest::ScopedChdir chdir(dir.path());
  ScriptState state;
  ASSERT_EQ(RunChunk(state.get(), "assert(os.setlocale('" + comma + R"('))
    gkini.WriteString('Kessaran', 'number', 3.75)
    gkini.WriteString('Kessaran', 'text', tostring(3.75))
    gkini.WriteString(0.5, 'key', 'v')
  )"),
            "");
  // The text made by tostring keeps its comma, which proves that the locale was active. A number
  // used as a section name gets a point too, and a new section follows after a blank line.
  EXPECT_EQ(*plat::ReadWholeFile("config.ini"), "[Kessaran]\nnumber=3.75\ntext=3,75\n\n[0.5]\nkey=v\n");
  // The comma locale is still set here, so a numeric default must be turned into text with a point
  // as well.
  luatest::ExpectEvals(state.get(), {{"gkini.ReadString('Kessaran', 'none', 2.5)", "2.5"}});
}

}  // namespace
