// The account options of the login screens and the platform questions of
// gkinterface: options injected as the command line sets them, replaced by
// scripts; the stored login cleared in "config.ini"; the system's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gk/startupglobals.h"
#include "gk/sysreport.h"
#include "platform/files.h"
#include "tests/lua/callresults.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;
using luatest::ScriptState;

// An expression to run and the text CallResults must give for it, which covers type, value and
// number of results.
struct Expected {
  const char* call;
  const char* results;
};

// The options are globals of the program, not of the Lua state, so they are reset both before and
// after each test; otherwise a login set by one would show in the next.
class AccountOptions : public testing::Test {
 protected:
  void SetUp() override {
    ResetStartupGlobals();
    // A Lua global, so that the call texts can pass a very long string by name.
    ASSERT_EQ(luatest::RunChunk(L, "MEGABYTE = string.rep('y', 2^20)"), "");
  }
  void TearDown() override { ResetStartupGlobals(); }
  // The cases run in order on one Lua state, so a later one sees the options an earlier one set.
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }

  ScriptState state;
  // Must stay declared after state, since members are initialized in order of declaration.
  lua_State* L = state.get();
};

TEST_F(AccountOptions, CommandLineOptionsReachTheScripts) {
  Expect({{"gkinterface.GetSignupOption()", "(none)"},
          {"gkinterface.GetUsernameOption()", "(none)"},
          {"gkinterface.GetPasswordOption()", "(none)"}});
  g_signup_option = "abc";
  g_username_option = "bob";
  // The user name is offered only with a password.
  Expect({{"gkinterface.GetSignupOption()", "'abc'"},
          {"gkinterface.GetUsernameOption()", "(none)"},
          {"gkinterface.GetPasswordOption()", "(none)"}});
  g_password_option = "pw";
  Expect({{"gkinterface.GetUsernameOption()", "'bob'"}, {"gkinterface.GetPasswordOption()", "'pw'"}});
  // With a password set but no name, the getter returns one nil instead of no result at all. The
  // extra arguments are ignored.
  g_username_option = nullptr;
  Expect({{"gkinterface.GetUsernameOption({}, 1)", "nil"}});
}

TEST_F(AccountOptions, ScriptsReplaceAndUnsetTheOptions) {
  // The name comes from the command line here and shows up only once the script has set a
  // password. The cases then build on each other: texts are cut at 64 characters, a number is
  // taken as its text, and a value of another type unsets the option. Once the password is unset,
  // the name yields no result either.
  g_username_option = "bob";
  Expect({
      {"gkinterface.SetPasswordOption('x')", "(none)"},
      {"gkinterface.GetUsernameOption()", "'bob'"},
      {"gkinterface.GetPasswordOption()", "'x'"},
      {"gkinterface.SetUsernameOption(string.rep('a', 100))", "(none)"},
      {"#gkinterface.GetUsernameOption()", "64"},
      {"gkinterface.SetPasswordOption(MEGABYTE)", "(none)"},
      {"gkinterface.GetPasswordOption() == string.rep('y', 64)", "true"},
      {"gkinterface.SetPasswordOption(1234)", "(none)"},
      {"gkinterface.GetPasswordOption()", "'1234'"},
      // A zero byte ends the text.
      {"gkinterface.SetUsernameOption('ann\\0x')", "(none)"},
      {"gkinterface.GetUsernameOption()", "'ann'"},
      {"gkinterface.SetUsernameOption('')", "(none)"},
      {"gkinterface.GetUsernameOption()", "''"},
      {"gkinterface.SetUsernameOption(gvector(1, 2, 3))", "(none)"},
      {"gkinterface.GetUsernameOption()", "nil"},
      {"gkinterface.SetPasswordOption({})", "(none)"},
      {"gkinterface.GetPasswordOption()", "(none)"},
      {"gkinterface.GetUsernameOption()", "(none)"},
      {"gkinterface.SetPasswordOption('p', 'extra', {})", "(none)"},
      {"gkinterface.GetPasswordOption()", "'p'"},
      {"gkinterface.SetPasswordOption()", "(none)"},
      {"gkinterface.GetPasswordOption()", "(none)"},
  });
}

// The script's copy of a password is overwritten when it is replaced or
// unset: no old character stays behind in the buffer.
TEST_F(AccountOptions, ReplacedPasswordsLeaveNothingBehind) {
  // 64 characters is the longest text kept, so the whole buffer is filled with the old password.
  ASSERT_EQ(CallResults(L, "gkinterface.SetPasswordOption(string.rep('s', 64))"), "(none)");
  const char* buffer = g_password_option;
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(CallResults(L, "gkinterface.SetPasswordOption('x')"), "(none)");
  // The new text must be in the same buffer, or the byte check below would look at the wrong
  // place.
  ASSERT_EQ(g_password_option, buffer);
  // 65 bytes are the 64 characters and the terminator: one "x", then zeros where the rest of the
  // old text was.
  EXPECT_EQ(std::string(buffer, 65), std::string("x").append(64, '\0'));
  ASSERT_EQ(CallResults(L, "gkinterface.SetPasswordOption(nil)"), "(none)");
  EXPECT_EQ(g_password_option, nullptr);
  // Read through the saved pointer after the option is unset, so the buffer's storage has to
  // outlive the option.
  EXPECT_EQ(std::string(buffer, 65), std::string(65, '\0'));
}

TEST_F(AccountOptions, SaveOnlyEverClearsTheStoredLogin) {
  kestest::TempDir dir;
  // The file is named without a directory, so the working directory decides where it is. Declared
  // after dir, this is undone first, before the directory goes.
  kestest::ScopedChdir cd(dir.path());
  const std::string stored = "[Kessaran]\nfont=big\n[Security]\nun=bob\npw=secret\n[Other]\nun=keep\n";
  // The number of arguments decides, not their values: with two or more the file stays byte for
  // byte as it was, even for two nils.
  const char* const keeping[] = {"('bob', 'secret')", "(nil, nil)", "('a', 'b', 'c')", "(MEGABYTE, {})"};
  for (const char* args : keeping) {
    dir.write("config.ini", stored);
    EXPECT_EQ(CallResults(L, std::string("gkinterface.SaveUsernameAndPassword") + args), "(none)") << args;
    EXPECT_EQ(plat::ReadWholeFile("config.ini").value_or("<none>"), stored) << args;
  }
  // With fewer than two arguments the name and password under [Security] are emptied. The "un"
  // under [Other] stays, and the sections come out separated by blank lines because the file is
  // written anew.
  for (const char* args : {"()", "('bob')", "(nil)"}) {
    dir.write("config.ini", stored);
    EXPECT_EQ(CallResults(L, std::string("gkinterface.SaveUsernameAndPassword") + args), "(none)") << args;
    EXPECT_EQ(plat::ReadWholeFile("config.ini").value_or("<none>"),
              "[Kessaran]\nfont=big\n\n[Security]\nun=\npw=\n\n[Other]\nun=keep\n")
        << args;
  }
}

// Saves the two system texts, which are globals, and puts them back so that a test may overwrite
// them.
class OSBuildInfo : public AccountOptions {
 protected:
  void SetUp() override {
    AccountOptions::SetUp();
    // Copies all 256 bytes, not just the text, so the global arrays must be at least that large.
    std::memcpy(m_name, g_os_name_text, sizeof m_name);
    std::memcpy(m_version, g_os_version_text, sizeof m_version);
  }
  void TearDown() override {
    std::memcpy(g_os_name_text, m_name, sizeof m_name);
    std::memcpy(g_os_version_text, m_version, sizeof m_version);
    AccountOptions::TearDown();
  }

 private:
  char m_name[256];
  char m_version[256];
};

TEST_F(OSBuildInfo, AnswersByKey) {
  // MODEL is the name up to the "|", a space and the version. Keys are compared whole and by case,
  // so "model" and a MODEL followed by a zero byte come back unchanged, like other unknown keys.
  std::strcpy(g_os_name_text, "Debian GNU/Linux 12|x");
  std::strcpy(g_os_version_text, "6.1.0");
  Expect({
      {"gkinterface.GetOSBuildInfo('MODEL')", "'Debian GNU/Linux 12 6.1.0'"},
      {"gkinterface.GetOSBuildInfo('other', {}, 1)", "'other'"},
      {"gkinterface.GetOSBuildInfo(5)", "'5'"},
      {"gkinterface.GetOSBuildInfo('model')", "'model'"},
      {"gkinterface.GetOSBuildInfo('MODEL\\0x') == 'MODEL\\0x'", "true"},
      {"gkinterface.GetOSBuildInfo(MEGABYTE) == MEGABYTE", "true"},
      {"gkinterface.GetOSBuildInfo()",
       "error: call:1: bad argument #1 to 'GetOSBuildInfo' (string expected, got no value)"},
      {"gkinterface.GetOSBuildInfo({})",
       "error: call:1: bad argument #1 to 'GetOSBuildInfo' (string expected, got table)"},
      {"gkinterface.GetOSBuildInfo(nil, 'MODEL')",
       "error: call:1: bad argument #1 to 'GetOSBuildInfo' (string expected, got nil)"},
  });
  // The answer differs from machine to machine, so it is fetched here and handed to Lua for the
  // comparison.
  char brand[64];
  GetProcessorBrandString(brand);
  lua_pushstring(L, brand);
  lua_setglobal(L, "BRAND");
  Expect({{"gkinterface.GetOSBuildInfo('HARDWARE') == BRAND", "true"}});
  // A name without the separator is used whole; before the report it is empty.
  std::strcpy(g_os_name_text, "Plain");
  Expect({{"gkinterface.GetOSBuildInfo('MODEL')", "'Plain 6.1.0'"}});
  g_os_name_text[0] = g_os_version_text[0] = '\0';
  Expect({{"gkinterface.GetOSBuildInfo('MODEL')", "' '"}});
#if defined(__x86_64__)
  // An x86 processor's vendor name is always 12 characters long; only the length is checked, as
  // the name depends on the maker.
  Expect({{"#gkinterface.GetOSBuildInfo('MANUFACTURER')", "12"}});
#endif
}

TEST_F(OSBuildInfo, VersionLineKeepsItsFormat) {
  // The version numbers may vary, but the wording, the two-digit second number and the space
  // before the line end may not. Arguments, even a NaN, make no difference.
  Expect({
      {"string.find(gkinterface.GetOSBuildVERSIONInfo(), '^Windows %d+%.%d%d%.%d+ %(platform 2%) \\n$') ~= nil",
       "true"},
      {"gkinterface.GetOSBuildVERSIONInfo(0/0, {}, 'x') == gkinterface.GetOSBuildVERSIONInfo()", "true"},
      {"select('#', gkinterface.GetOSBuildVERSIONInfo())", "1"},
  });
}

}  // namespace
