/*
 * Checks how a version text is chosen from the lines of a small file and how long scripts keep
 * hearing the same answer. One test hands file contents straight to ReadClientVersionFile; the
 * others ask through Game.GetClientVersion(), which looks for kessaran.lfv in StartDirectory and
 * keeps its first answer until ForgetClientVersion. The directory and the kept answer are
 * process-wide, so those tests set the directory to a temporary one and clear both when they end.
 */
#include "lua/clientversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gk/hashbytes.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace {

uint32_t Hash(const char* text, uint32_t seed) { return HashBytes(text, std::strlen(text), seed); }

std::string KeyLine(uint32_t key, const char* rest) {
  // %08x pads the key to eight digits, so key 0 is written as 00000000. The buffer has room for 53
  // characters of rest; a longer one would be cut and lose its newline.
  char line[64];
  std::snprintf(line, sizeof line, "%08x %s\n", key, rest);
  return line;
}

TEST(ClientVersionFile, PicksTheLineOfThisPlatform) {
  // Each hash is the seed of the next, so a key stands for a path of words and the order matters:
  // "pvr" hangs below "common", while the two "parts" keys start again from W.
  const uint32_t W = Hash("win32", 0xacce55ed);
  const uint32_t C = Hash("common", W);
  const uint32_t P = Hash("pvr", C);
  const uint32_t E = Hash("parts", Hash("etc1", W));
  const uint32_t A = Hash("parts", Hash("astc", W));
  // A key of 0 marks a default, which a matching key beats wherever it stands. An empty line ends
  // the search, hence "one" in the fourth row. A line without a key is taken whole, spaces
  // included, but after a key the version stops at the next space.
  const struct {
    std::string text;
    const char* version;
  } cases[] = {
      {"v1.2.3 build 7\n", "v1.2.3 build 7"},
      {"v1.2.3\r\n", "v1.2.3"},
      {KeyLine(0, "one") + KeyLine(C, "two") + KeyLine(0, "three"), "two"},
      {KeyLine(0, "one") + "\n" + KeyLine(C, "two"), "one"},
      {KeyLine(W, "platform") + KeyLine(0x12345678, "other"), "???"},
      {KeyLine(0x12345678, "other") + KeyLine(0, "default"), "default"},
      {KeyLine(0, "one") + "v9\n" + KeyLine(C, "two"), "v9"},
      {KeyLine(0, "first second"), "first"},
      {KeyLine(P, "pvr") + KeyLine(C, "common"), "pvr"},
      {KeyLine(E, "etc"), "etc"},
      {KeyLine(A, "astc"), "astc"},
      {"", "???"},
  };
  kestest::TempDir dir;
  EXPECT_EQ(ReadClientVersionFile(dir.file("missing.lfv").c_str()), "???");
  for (const auto& c : cases) {
    EXPECT_EQ(ReadClientVersionFile(dir.write("kessaran.lfv", c.text).c_str()), c.version) << c.text;
  }
}

TEST(ClientVersionFile, ScriptsSeeTheFirstAnswerForTheWholeRun) {
  kestest::TempDir dir;
  std::snprintf(StartDirectory, sizeof StartDirectory, "%s", dir.path().c_str());
  ForgetClientVersion();
  luatest::ScriptState state;
  // The unknown version is kept like any other answer, so the file written next stays unseen until
  // the answer is forgotten.
  luatest::ExpectEvals(state.get(), {{"Game.GetClientBuildNumber()", "1"}, {"Game.GetClientVersion()", "???"}});
  dir.write("kessaran.lfv", "v2.0\n");
  luatest::ExpectEvals(state.get(), {{"Game.GetClientVersion()", "???"}});
  ForgetClientVersion();
  luatest::ExpectEvals(state.get(), {{"Game.GetClientVersion()", "v2.0"}});
  dir.write("kessaran.lfv", "v3.0\n");
  luatest::ExpectEvals(state.get(), {{"Game.GetClientVersion()", "v2.0"}});
  ForgetClientVersion();
  StartDirectory[0] = '\0';
}

// A pipe planted at the name (its writer holding a version line, so a
// reader that opened it would read it at once) or a device is no version
// file: the scripts hear the unknown version, and the game thread never
// waits in the open.
TEST(ClientVersionFile, APipeOrADeviceAtTheNameIsNoVersionFile) {
  kestest::TempDir dir;
  std::snprintf(StartDirectory, sizeof StartDirectory, "%s", dir.path().c_str());
  luatest::ScriptState state;
  const std::string path = dir.file("kessaran.lfv");
  for (const char* planted : {"pipe", "device"}) {
    SCOPED_TRACE(planted);
    int writer = -1;
    if (std::string(planted) == "pipe") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      // On Linux, opening a pipe for reading and writing does not wait for a partner, and the open
      // descriptor keeps the bytes in the pipe.
      writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(write(writer, "v6.6\n", 5), 5);
    } else {
      // /dev/zero never ends, so a reader that went on to the end of the file would not come back.
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    }
    ForgetClientVersion();
    luatest::ExpectEvals(state.get(), {{"Game.GetClientVersion()", "???"}});
    if (writer >= 0) close(writer);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  ForgetClientVersion();
  StartDirectory[0] = '\0';
}

}  // namespace
