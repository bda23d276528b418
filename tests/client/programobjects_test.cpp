#include "client/base/programobjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/sound/soundsettings.h"
#include "gk/vfs.h"

namespace {

// A static initialiser of its own, in whatever order the linker puts it: the
// configuration, log and archive services already answer.
struct EarlyUse {
  std::string iniValue;
  bool logged = false;
  int exists = -1;
  EarlyUse() {
    char value[32];
    TheIniFuncs()->GetString("Kessaran", "ArchiveKey", "early", value, sizeof value, "no-such-config.ini");
    iniValue = value;
    NamedLogAppendf("early.log", "made before main\n");
    logged = GetNamedLogText("early.log") == std::string("made before main\n");
    exists = VfsExists("no-such-file.bin");
  }
};
const EarlyUse g_early;

// The audio buffer length as the program starts with it (other tests change
// the cvar behind it later).
const int32_t g_mix_ahead_before_main = (MakeProgramObjects(), g_sound_settings.mixAheadSamples.load());

TEST(ProgramObjects, ServicesAnswerInAStaticInitialiser) {
  EXPECT_EQ(g_early.iniValue, "early");
  EXPECT_TRUE(g_early.logged);
  EXPECT_EQ(g_early.exists, 0);
}

TEST(ProgramObjects, AreMadeBeforeMainInTheirOrder) {
  EXPECT_EQ(ProgramObjectsMade(), (std::vector<std::string>{"GKIniFuncs", "GKLogFuncs", "named logs", "GKvfslibFuncs",
                                                            "audio buffer length", "level-of-detail table"}));
}

void PrintTakenDown(const char* name) { std::fprintf(stderr, "~%s\n", name); }

TEST(ProgramObjects, AreTakenDownAfterMainInReverseOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetProgramObjectObserver(PrintTakenDown);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "~level-of-detail table\n~audio buffer length\n~GKvfslibFuncs\n~named logs\n~GKLogFuncs\n~GKIniFuncs\n");
}

TEST(ProgramObjects, DefaultsComputedBeforeEntry) {
  const auto& lod = SceneLODTable();
  EXPECT_EQ(lod[0], 100000000.0f);
  EXPECT_EQ(lod[1], 37926900.0f);
  EXPECT_EQ(lod[19], 1.0f);
  EXPECT_EQ(g_mix_ahead_before_main, 8820);
}

}  // namespace
