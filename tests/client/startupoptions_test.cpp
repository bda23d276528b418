/*
 * Runs ParseStartupOptions on made-up argument lists and config.ini contents and checks the
 * globals it leaves behind. The fixture's Parse keeps the argument text alive, writes the file in
 * a temporary directory and parses from inside it. One table covers single options and which
 * source wins: the config beats -oe and -t, but does not undo -c. The other tests parse with
 * leftovers from before, or look at the argument text afterwards to see what was overwritten.
 * Because the results are globals, they are reset after each test, while cases within a test rely
 * on the parse itself to start from defaults.
 */
#include "client/base/startupoptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/supervisor/frametargets.h"
#include "tests/support/tempdir.h"

namespace {

class StartupOptionsTest : public testing::Test {
 protected:
  // The timestep and the log level are put back here explicitly, so that a -t or -v case can't
  // alter the clock or the log for later tests.
  void TearDown() override {
    ResetStartupGlobals();
    g_fixed_timestep = 0;
    g_log_verbosity = 0;
  }

  // Parses the arguments (the program path first) with config.ini holding
  // the [Kessaran] lines given.
  void Parse(std::vector<std::string> args, const std::string& kessaranLines) {
    // The strings are kept in a member because the parser gets writable pointers into them: a test
    // can read afterwards what was overwritten, and a pointer kept from the parse stays valid
    // until the next Parse.
    m_args = std::move(args);
    m_argv.clear();
    // The pointers are taken only once the vector is complete; adding or moving strings after this
    // would leave them dangling.
    for (std::string& a : m_args) m_argv.push_back(a.data());
    // By the C convention argv ends with a null pointer, which the count passed below doesn't
    // include.
    m_argv.push_back(nullptr);
    kestest::TempDir dir;
    // With no lines there is no config.ini at all, which is itself a case: a -d name then gives
    // way to the tutorial.
    if (!kessaranLines.empty()) dir.write("config.ini", "[Kessaran]\n" + kessaranLines);
    kestest::ScopedChdir in(dir.path());
    ParseStartupOptions(static_cast<int>(m_args.size()), m_argv.data());
  }

  // Makes null comparable as text, since building a std::string from a null pointer is undefined,
  // and makes EXPECT_EQ compare contents and not addresses.
  static std::string Text(const char* value) { return value ? value : "(null)"; }

  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
};

// One row of the table: args begins with the program path, config holds the lines under the
// section heading, and check runs after the parse.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  std::string config;
  std::function<void()> check;
};

// The rows run one after another with no reset between them, so a row that expects a default also
// depends on the parse clearing what earlier rows set.
TEST_F(StartupOptionsTest, CommandLineAndConfigTable) {
  const std::vector<OptionCase> cases = {
      {"one-letter option by its second character", {"k", "-video", "3"}, "", [] { EXPECT_EQ(g_log_verbosity, 3); }},
      {"u value is examined again",
       {"k", "-u", "-dfoo", "x"},
       "firsttime=0\n",
       [] {
         // The value of -u is not stepped over. "-dfoo" becomes the user name and is then read as
         // a -d option, which takes "x" as the demo name; firsttime=0 keeps the tutorial from
         // replacing it.
         EXPECT_EQ(Text(g_username_option), "-dfoo");
         EXPECT_EQ(Text(g_demo_name), "x");
       }},
      {"p value is examined again",
       {"k", "-p", "-v", "3"},
       "",
       [] {
         // The same holds for -p: "-v" is the password and still acts as the option that takes 3.
         EXPECT_EQ(Text(g_password_option), "-v");
         EXPECT_EQ(g_log_verbosity, 3);
       }},
      {"-doVR takes no value", {"k", "-doVR", "name"}, "firsttime=0\n", [] { EXPECT_EQ(g_demo_name, nullptr); }},
      {"-oe alone", {"k", "-oe", "8"}, "", [] { EXPECT_EQ(g_num_physics_threads, 8); }},
      {"config oethreads wins over -oe",
       {"k", "-oe", "8"},
       "oethreads=2\n",
       [] { EXPECT_EQ(g_num_physics_threads, 2); }},
      {"-oe with nothing after it", {"k", "-oe"}, "", [] { EXPECT_EQ(g_num_physics_threads, 0); }},
      {"-maxshaderlights", {"k", "-maxshaderlights", "12"}, "", [] { EXPECT_EQ(g_max_shader_lights, 12); }},
      {"-t selects the fixed-step clock", {"k", "-t", "16"}, "", [] { EXPECT_EQ(g_fixed_timestep, 16); }},
      {"config fixed_timestep wins over -t",
       {"k", "-t", "16"},
       "fixed_timestep=5\n",
       [] { EXPECT_EQ(g_fixed_timestep, 5); }},
      {"config fixed_timestep alone", {"k"}, "fixed_timestep=-1\n", [] { EXPECT_EQ(g_fixed_timestep, -1); }},
      // A step is held to a sane one: backwards is frozen, more than ten
      // seconds a frame is ten seconds.
      {"-t at the clock's edge", {"k", "-t", "2147483647"}, "", [] { EXPECT_EQ(g_fixed_timestep, 10000); }},
      {"-t past 32 bits", {"k", "-t", "99999999999999999999"}, "", [] { EXPECT_EQ(g_fixed_timestep, 10000); }},
      {"-t ten seconds", {"k", "-t", "10000"}, "", [] { EXPECT_EQ(g_fixed_timestep, 10000); }},
      {"-t backwards", {"k", "-t", "-5"}, "", [] { EXPECT_EQ(g_fixed_timestep, -1); }},
      {"config fixed_timestep huge", {"k"}, "fixed_timestep=1500000000\n", [] { EXPECT_EQ(g_fixed_timestep, 10000); }},
      {"-c is not overridden by config", {"k", "-c"}, "cache_resources=0\n", [] { EXPECT_EQ(g_cache_resources, 1); }},
      {"config cache_resources", {"k"}, "cache_resources=7\n", [] { EXPECT_EQ(g_cache_resources, 1); }},
      {"-o", {"k", "-o"}, "", [] { EXPECT_EQ(g_show_collision_models, 1); }},
      {"-s steps over its value",
       {"k", "-s", "abc", "-o"},
       "",
       [] {
         // Unlike -u and -p, -s passes over its value, and the scan resumes at -o.
         EXPECT_EQ(Text(g_signup_option), "abc");
         EXPECT_EQ(g_show_collision_models, 1);
       }},
      {"-d steps over its value",
       {"k", "-df", "-o"},
       "firsttime=1\n",
       [] {
         // "-df" counts as -d, and the "-o" after it is used up as the demo name, so collision
         // models stay off. With firsttime=1 the given name stands, as it does with 0.
         EXPECT_EQ(Text(g_demo_name), "-o");
         EXPECT_EQ(g_show_collision_models, 0);
       }},
      {"first run plays the tutorial", {"k", "-d", "x"}, "", [] { EXPECT_EQ(Text(g_demo_name), "tutorial"); }},
      {"firsttime=2 is a first run",
       {"k", "-d", "x"},
       "firsttime=2\n",
       [] { EXPECT_EQ(Text(g_demo_name), "tutorial"); }},
      {"non-options are skipped", {"k", "console", "v", "3"}, "", [] { EXPECT_EQ(g_log_verbosity, 0); }},
      {"defaults",
       {"k"},
       "",
       [] {
         // With only the program path and no config.ini, these are the values everything falls
         // back to.
         EXPECT_EQ(g_do_mp, 1);
         EXPECT_EQ(g_num_physics_threads, 4);
         EXPECT_EQ(g_max_shader_lights, 10);
         EXPECT_EQ(g_tiled_benchmark_grid_size, 4);
         EXPECT_EQ(g_unload_textures, 0);
         EXPECT_EQ(g_signup_option, nullptr);
         EXPECT_EQ(g_username_option, nullptr);
         EXPECT_EQ(g_password_option, nullptr);
       }},
      {"config-only keys",
       {"k"},
       "unloadtextures=1\ntiledbenchmarkgridsize=6\n",
       [] {
         EXPECT_EQ(g_unload_textures, 1);
         EXPECT_EQ(g_tiled_benchmark_grid_size, 6);
       }},
      {"multithreaded=0", {"k"}, "multithreaded=0\n", [] { EXPECT_EQ(g_do_mp, 0); }},
      // Past it, its count of tiles would pass what an int holds.
      {"a tile grid past its bound",
       {"k"},
       "tiledbenchmarkgridsize=46341\n",
       [] { EXPECT_EQ(g_tiled_benchmark_grid_size, kMaxTileGridSize); }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parse(c.args, c.config);
    c.check();
  }
}

TEST_F(StartupOptionsTest, MultithreadedIsForcedOnBeforeItIsRead) {
  // Starting from 0 shows that the 1 comes from the parse. The table's multithreaded=0 row shows
  // the config can still turn it off afterwards.
  g_do_mp = 0;
  Parse({"k"}, "");
  EXPECT_EQ(g_do_mp, 1);
}

TEST_F(StartupOptionsTest, EveryOptionReturnsToItsDefaultOnTheNextParse) {
  Parse({"k", "-c", "-o", "-v", "2", "-t", "8", "-s", "x", "-u", "y", "-p", "z"}, "");
  // Nothing but firsttime=0 is given, so whatever the first parse set has to be undone by this
  // one.
  Parse({"k"}, "firsttime=0\n");
  EXPECT_EQ(g_cache_resources, 0);
  EXPECT_EQ(g_show_collision_models, 0);
  EXPECT_EQ(g_log_verbosity, 0);
  EXPECT_EQ(g_fixed_timestep, 0);
  EXPECT_EQ(g_signup_option, nullptr);
  EXPECT_EQ(g_username_option, nullptr);
  EXPECT_EQ(g_password_option, nullptr);
  EXPECT_EQ(g_demo_name, nullptr);
}

// The password is kept in the program's own copy and every argument taken
// as one is overwritten, so the process list never shows it; the other
// arguments stay as they were.
TEST_F(StartupOptionsTest, ThePasswordIsCopiedAndWipedFromTheArguments) {
  // The wiped numbers are indexes into args, where 0 is the program path. In the third row the
  // first -p takes the second "-p" as its password; that is then read as an option and takes
  // "second", so the later password wins and both 2 and 3 are wiped.
  const struct {
    std::vector<std::string> args;
    const char* password;
    std::vector<size_t> wiped;
  } cases[] = {
      {{"k", "-p", "secret", "-u", "pilot"}, "secret", {2}},
      {{"k", "-u", "pilot", "-p", "secret"}, "secret", {4}},
      {{"k", "-p", "-p", "second"}, "second", {2, 3}},
      {{"k", "-p"}, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    Parse(c.args, "");
    EXPECT_EQ(Text(g_password_option), Text(c.password));
    for (size_t i = 0; i < c.args.size(); ++i) {
      const bool wiped = std::find(c.wiped.begin(), c.wiped.end(), i) != c.wiped.end();
      // A wiped argument keeps its length: "secret" becomes six zero bytes. The comparison is with
      // the case's own list, because the parse writes into the copy in m_args.
      EXPECT_EQ(m_args[i], wiped ? std::string(c.args[i].size(), '\0') : c.args[i]) << i;
      // Nothing but the copy points at a password.
      EXPECT_TRUE(!g_password_option || g_password_option != m_argv[i]) << i;
    }
    // The two rows with this password are those that also pass -u, once on each side of -p, so the
    // wipe must not reach a neighbour.
    if (Text(c.password) == "secret") {
      EXPECT_EQ(Text(g_username_option), "pilot");
    }
  }
}

}  // namespace
