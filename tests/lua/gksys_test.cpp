/*
 * Checks what scripts get from the gksys functions for disk files, memory files, named logs,
 * folder listings and text escaping. Every test starts in its own temporary directory with its own
 * Lua state, sets up files from C++ where it needs them, and then runs Lua whose results are
 * compared as text. The rows of one table share that state and directory, so an earlier row can
 * set up a later one and their order matters. A refused call shows up in one of three ways: no
 * values returned, a Lua error, or a line in the captured log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "gk/namedlog.h"
#include "platform/files.h"
#include "tests/lua/childprocess.h"
#include "tests/lua/luatest.h"
#include "tests/support/capturedlog.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/namedlocale.h"
#include "tests/support/tempdir.h"

namespace {

// The order of the members matters: the directory must exist before the change into it, and
// destruction runs in reverse, so the Lua state goes first and the working directory is left
// before the directory object is destroyed.
class GkSys : public testing::Test {
 protected:
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  luatest::ScriptState state;
};

TEST_F(GkSys, DiskFiles) {
  dir.write("here.txt", "x");
  // Parentheses around a call cut its results to exactly one value, so a function that returns
  // nothing reads as nil. Where the difference between nil and no value matters, select('#', ...)
  // counts the results instead: reading the emptied made/b.bin gives an empty string, while
  // reading it after removal gives 0 values. The doubled backslashes leave the escapes for Lua to
  // decode, so the saved text holds a real zero byte and a CR LF pair that must come back
  // unchanged.
  luatest::ExpectEvals(state.get(), {
                                        {"gksys.IsExist('here.txt')", "true"},
                                        {"gksys.IsExist('HERE.TXT')", "true"},
                                        {"gksys.IsExist('.')", "true"},
                                        {"gksys.IsExist('missing')", "false"},
                                        {"gksys.IsExist()", "false"},
                                        {"gksys.IsExist({})", "false"},
                                        {"(gksys.MakeDir('made'))", "nil"},
                                        {"gksys.IsExist('made')", "true"},
                                        {"(gksys.SaveAsFile('made/a.bin', 'x\\0y\\r\\n'))", "nil"},
                                        {"gksys.ReadFile('made/a.bin') == 'x\\0y\\r\\n'", "true"},
                                        {"(gksys.RenameFile('made/a.bin', 'made/b.bin'))", "nil"},
                                        {"gksys.IsExist('made/a.bin')", "false"},
                                        {"gksys.ReadFile('made/b.bin') == 'x\\0y\\r\\n'", "true"},
                                        {"(gksys.SaveAsFile('made/b.bin', ''))", "nil"},
                                        {"gksys.ReadFile('made/b.bin')", ""},
                                        {"(gksys.RemoveFile('made/b.bin'))", "nil"},
                                        {"gksys.IsExist('made/b.bin')", "false"},
                                        {"select('#', gksys.ReadFile('made/b.bin'))", "0"},
                                        {"select('#', gksys.ReadFile('made'))", "0"},
                                        // Names without text do nothing.
                                        {"select('#', gksys.RemoveFile())", "0"},
                                        {"select('#', gksys.MakeDir({}))", "0"},
                                        {"select('#', gksys.RenameFile('x'))", "0"},
                                        {"select('#', gksys.SaveAsFile(nil, 'data'))", "0"},
                                        {"select('#', gksys.ReadFile())", "0"},
                                        {"(gksys.SaveAsFile('no/such/dir/f', 'data'))", "nil"},
                                    });
  // The expected texts are only parts of the messages, as the unclosed parenthesis in the first
  // row shows. A missing name is ignored quietly, but missing or non-text data after a good name
  // raises an error.
  luatest::ExpectErrors(state.get(), {
                                         {"gksys.SaveAsFile('f')", "bad argument #2 to 'SaveAsFile' (string expected"},
                                         {"gksys.InsertAsFileInMedia('f', {})", "(string expected, got table)"},
                                         {"gksys.EscapeString()", "bad argument #1 to 'EscapeString'"},
                                     });
}

// A script never puts a file where something other than a regular file
// stands: a pipe or a link at the name it saves or renames to stays as it
// was, the file to rename stays where it was, and each refusal is said.
TEST_F(GkSys, ASaveOrRenameNeverTakesANameThatIsNotARegularFile) {
  const std::string victim = dir.write("victim", "PRECIOUS");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  ASSERT_EQ(symlink(victim.c_str(), "link"), 0);
  dir.write("mine.txt", "mine");
  // The capture starts after the files are set up, so log.text holds only what the four calls
  // below report.
  kestest::CapturedLog log;
  testing::internal::CaptureStdout();
  // The calls still give nil rather than raising an error, so a script cannot tell a refusal from
  // success by this value; only the log shows it.
  luatest::ExpectEvals(state.get(), {{"(gksys.SaveAsFile('pipe', 'data'))", "nil"},
                                     {"(gksys.SaveAsFile('link', 'data'))", "nil"},
                                     {"(gksys.RenameFile('mine.txt', 'pipe'))", "nil"},
                                     {"(gksys.RenameFile('mine.txt', 'link'))", "nil"}});
  testing::internal::GetCapturedStdout();
  struct stat st{};
  // lstat looks at the name itself. With stat, the link would be followed and its target reported
  // as a regular file, and the check could not tell whether the link had been replaced.
  ASSERT_EQ(lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat("link", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // An unchanged victim shows that the save did not write through the link to its target.
  EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
  EXPECT_EQ(plat::ReadWholeFile("mine.txt").value_or(""), "mine");
  EXPECT_EQ(log.text,
            "SaveAsFile: cannot write pipe (Invalid argument); it was not changed.\n"
            "SaveAsFile: cannot write link (Too many levels of symbolic links); it was not changed.\n"
            "RenameFile: cannot rename mine.txt to pipe (Invalid argument)\n"
            "RenameFile: cannot rename mine.txt to link (Too many levels of symbolic links)\n");
}

// A file a script saves on a disk that takes no more keeps what stood at
// the name whole, and the failure is said once; so is a failed rename.
TEST_F(GkSys, ASaveOrRenameThatCannotBeDoneKeepsTheEarlierFileAndIsSaid) {
  dir.write("saved.txt", "earlier");
  kestest::CapturedLog log;
  {
    // The 100000 bytes to save are far over this limit of 4, so the write fails partway on any
    // disk. The inner scope ends the limit's lifetime before the file is read back and the log is
    // compared.
    kestest::FileSizeLimit limit(4);
    luatest::ExpectEvals(state.get(), {{"(gksys.SaveAsFile('saved.txt', string.rep('z', 100000)))", "nil"}});
  }
  EXPECT_EQ(plat::ReadWholeFile("saved.txt").value_or(""), "earlier");
  EXPECT_EQ(log.text, "SaveAsFile: cannot write saved.txt (File too large); it was not changed.\n");
  // directory_iterator leaves out the dot entries, so a count of 1 means saved.txt stands alone
  // and the failed save left no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
  // A rename that cannot be done is said too; the file stays where it was.
  log.text.clear();
  // Only the first rename is expected in the log: a source that does not exist is passed over
  // without a message.
  luatest::ExpectEvals(state.get(), {{"(gksys.RenameFile('saved.txt', 'no/such/dir/moved.txt'))", "nil"},
                                     {"(gksys.RenameFile('missing.txt', 'moved.txt'))", "nil"}});
  EXPECT_EQ(log.text, "RenameFile: cannot rename saved.txt to no/such/dir/moved.txt (No such file or directory)\n");
  EXPECT_EQ(plat::ReadWholeFile("saved.txt").value_or(""), "earlier");
}

// A pipe would hold the open until a writer came and a device would be read
// for ever: both read as a missing file. A child, so that a hang fails the
// test instead of stopping it.
// A script that set a locale whose case table keeps "I" and "i" apart finds
// its files by names in any case, as in any other locale.
TEST_F(GkSys, FilesAreFoundByNamesInAnyCaseWhateverLocaleTheScriptSet) {
  const std::string& turkish = kestest::TurkishLocaleName();
  if (turkish.empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
  // os.setlocale changes the locale of the whole process, not just of this Lua state, so the guard
  // is made before the script makes that call.
  kestest::ProcessLocale restore;
  dir.write("ko/flight.lua", "x = 1");
  // os.setlocale returns the name of the new locale, or nil when it was refused, so this equality
  // proves the switch happened before any file is looked up.
  ASSERT_EQ(luatest::Eval(state.get(), "os.setlocale('" + turkish + "')"), turkish);
  // In the C locale string.upper('i') would give I, so the first row confirms that the unusual
  // case table is in force. The names below all contain that letter, in FLIGHT, and would miss the
  // file if their case were folded by the locale.
  luatest::ExpectEvals(state.get(), {
                                        {"string.upper('i')", "i"},  // the script's own text follows it
                                        {"gksys.ReadFile('KO/FLIGHT.LUA')", "x = 1"},
                                        {"gksys.ReadFile('Ko/Flight.Lua')", "x = 1"},
                                        {"gksys.IsExist('KO/FLIGHT.LUA')", "true"},
                                        {"gksys.IsExist('ko/FLIGHT.lua')", "true"},
                                    });
}

TEST_F(GkSys, ReadFileAnswersNothingForAnythingButARegularFile) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  dir.write("Sub/Inner.txt", "x");
  // The callback makes its own Lua state in the child and returns one count per name, each
  // followed by a space; that string becomes result.output.
  luatest::ChildResult result = luatest::RunInChild(
      [] {
        luatest::ScriptState child;
        std::string answers;
        for (const char* name : {"pipe", "/dev/zero", "/dev/null", "sub", "SUB/INNER.TXT"})
          answers += luatest::Eval(child.get(), std::string("select('#', gksys.ReadFile('") + name + "'))") + " ";
        return answers;
      },
      luatest::kChildStillMs, luatest::kChildWorkMs);
  ASSERT_TRUE(result.finished) << result.status;
  // The first four names give no values, and sub is among them because it matches the folder Sub.
  // The final 1 shows that an ordinary file is still found in the same child, so the zeros do not
  // come from reads that fail for every name.
  EXPECT_EQ(result.output, "0 0 0 0 1 ");
}

TEST_F(GkSys, MemoryFilesAndNamedLogs) {
  NamedLog* log = OpenNamedLog("gksys_only.log", "w");
  NamedLogWrite(log, "logged text\n");
  // IsExist does not see the memory file, while dofile and ReadFile do, and names match in any
  // case. The dofile row must come before the x row, since running the chunk is what sets x to 42.
  // The log is read back while it is still open, so its text must be available without closing it.
  luatest::ExpectEvals(state.get(), {
                                        {"(gksys.InsertAsFileInMedia('Lua/Mem.lua', 'x = 41 + 1'))", "nil"},
                                        {"gksys.IsExistInMedia('lua/mem.lua')", "true"},
                                        {"gksys.IsExist('lua/mem.lua')", "false"},
                                        {"(dofile('lua/mem.lua'))", "nil"},
                                        {"x", "42"},
                                        {"gksys.ReadFile('LUA/MEM.LUA')", "x = 41 + 1"},
                                        {"(gksys.RemoveFileInMedia('lua/mem.lua'))", "nil"},
                                        {"gksys.IsExistInMedia('lua/mem.lua')", "false"},
                                        {"gksys.IsExistInMedia()", "false"},
                                        {"gksys.ReadFile('gksys_only.log')", "logged text\n"},
                                        {"select('#', gksys.ReadFile('gksys_neither.log'))", "0"},
                                    });
}

TEST_F(GkSys, DirectoryListsNamedLogsFirst) {
  dir.write("logs/a.txt", "a");
  // This write also makes the folder logs/sub. The file inside it must not be listed, which the
  // count of two files below confirms.
  dir.write("logs/sub/inner.txt", "i");
  NamedLog* log = OpenNamedLog("logs/b.log", "w");
  NamedLogWrite(log, "b");
  // RunChunk returns the error text, or an empty string on success, so a failed assert shows its
  // message in the comparison. The log must come first although a.txt sorts before b.log. A folder
  // that does not exist gives two empty tables rather than nil.
  ASSERT_EQ(luatest::RunChunk(state.get(), R"(
    local function has(t, name) for _, v in ipairs(t) do if v == name then return true end end end
    local dirs, files = gksys.GKDir('logs')
    assert(files[1] == 'b.log', files[1])
    assert(#files == 2 and has(files, 'a.txt'))
    assert(has(dirs, 'sub') and has(dirs, '.') and not has(dirs, 'a.txt'))
    -- The topmost argument names the directory; none means the current one.
    local dirs2, files2 = gksys.GKDir(nil, 'logs')
    assert(#files2 == 2 and #dirs2 == #dirs)
    local dirs3 = gksys.GKDir()
    assert(has(dirs3, 'logs'))
    local dirs4, files4 = gksys.GKDir('no such dir')
    assert(#dirs4 == 0 and #files4 == 0)
  )"),
            "");
}

TEST_F(GkSys, EscapeString) {
  // The texts are decoded twice, by C++ and then by Lua. In the third row Lua receives one
  // backslash and two come back. A zero byte becomes a backslash and the digit 0, a newline gets a
  // backslash in front but stays a real newline, byte 26 becomes \Z, and a carriage return passes
  // unchanged.
  luatest::ExpectEvals(state.get(), {
                                        {"gksys.EscapeString(\"'a'\")", "\\'a\\'"},
                                        {"gksys.EscapeString('\"')", "\\\""},
                                        {"gksys.EscapeString('\\\\')", "\\\\"},
                                        {"gksys.EscapeString('a\\0b')", "a\\0b"},
                                        {"gksys.EscapeString('\\r')", "\r"},
                                        {"gksys.EscapeString('\\n')", "\\\n"},
                                        {"gksys.EscapeString('\\26')", "\\Z"},
                                        {"gksys.EscapeString(12)", "12"},
                                    });
}

}  // namespace
