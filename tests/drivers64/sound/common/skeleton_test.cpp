// The sound plug-ins' skeleton: a plug-in built on it, loaded and chosen by
// the program's driver loader, and its log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers64/sound/common/pluginlog.h"
#include "drivers64/sound/common/soundplugin.h"
#include "gk/gamelog.h"
#include "gk/namedlog.h"
#include "gk/supervisor/driverloader.h"
#include "include/gksounddriver.h"
#include "kes_testpaths.h"
#include "platform/module.h"
#include "tests/drivers64/sound/common/plugin/skeletonprobe.h"
#include "tests/support/capturedlog.h"

namespace {

// The test plug-in, loaded for the test (a fresh probe each time: the
// library is unloaded between tests).
class SkeletonPlugin : public testing::Test {
 protected:
  // Expectations here can't stop the test, since gtest's ASSERT macros return from the function
  // and a constructor doesn't allow that.
  SkeletonPlugin() {
    m_module = plat::LoadModule(KES_SKELETON_PLUGIN);
    EXPECT_NE(m_module, nullptr);
    auto probe = reinterpret_cast<SkeletonProbeFunc>(plat::FindModuleSymbol(m_module, "KesSkeletonProbe"));
    getDrivers = reinterpret_cast<GetDriversFunc>(plat::FindModuleSymbol(m_module, "GetDrivers"));
    writeLog = reinterpret_cast<SkeletonLogFunc>(plat::FindModuleSymbol(m_module, "KesSkeletonLog"));
    EXPECT_TRUE(probe && getDrivers && writeLog);
    *probe() = SkeletonProbe{};
    // The local probe is the exported function and hides the member of the same name, hence
    // this->. The member then points at the plug-in's own record, not at a copy.
    this->probe = probe();
  }
  // The probe, the descriptors and both function pointers lead into the library, so nothing may
  // use them after this.
  ~SkeletonPlugin() override { plat::FreeModule(m_module); }

  DriverDescriptor* Descriptor() { return getDrivers()[0]; }

  SkeletonProbe* probe = nullptr;
  GetDriversFunc getDrivers = nullptr;
  SkeletonLogFunc writeLog = nullptr;
  kestest::CapturedLog log;

 private:
  plat::ModuleHandle m_module = nullptr;
};

TEST_F(SkeletonPlugin, GetDriversOffersOneSoundDescriptor) {
  DriverDescriptor** drivers = getDrivers();
  ASSERT_NE(drivers, nullptr);
  ASSERT_NE(drivers[0], nullptr);
  // The list ends with a null entry, which is how a reader finds its length.
  EXPECT_EQ(drivers[1], nullptr);
  EXPECT_STREQ(drivers[0]->name, "Skeleton probe");
  // The plug-in's own record gives just the name, 7 and 9; the major version 10 and the type 1
  // come from the skeleton.
  EXPECT_EQ(drivers[0]->versionMajor, 10);
  EXPECT_EQ(drivers[0]->versionMinor, 7);
  EXPECT_EQ(drivers[0]->type, 1);
  EXPECT_EQ(drivers[0]->priority, 9);
  // Destroying nothing does nothing.
  drivers[0]->Destroy(nullptr);
  EXPECT_EQ(probe->destroyed, 0);
}

TEST_F(SkeletonPlugin, TheLoaderInitialisesAValidDriverAndNeverAnInvalidOne) {
  // Both rounds count in the same record, because the library the loader opens is the one the
  // fixture already holds. It is reset first, or the second round would start with created at 1.
  for (int32_t valid : {1, 0}) {
    *probe = SkeletonProbe{};
    probe->valid = valid;
    DriverLoader loader;
    ASSERT_EQ(loader.LoadDriverLibrary(KES_SKELETON_PLUGIN), 1);
    GKSoundDriver* driver = loader.SelectSoundDriver("Skeleton probe");
    EXPECT_EQ(probe->created, 1);
    if (!valid) {
      // Dropped by the loader: made, found invalid, destroyed, never started.
      EXPECT_EQ(driver, nullptr);
      EXPECT_EQ(probe->destroyed, 1);
      EXPECT_EQ(probe->inits, 0);
      continue;
    }
    ASSERT_NE(driver, nullptr);
    // The loader has only made and checked the driver. That inits is 1 after this call shows that
    // selecting a driver doesn't start it.
    EXPECT_EQ(driver->Init(kSoundHostMode, kSoundHostRate, nullptr), 0);
    EXPECT_EQ(probe->inits, 1);
    // The host's two constants reach Start unchanged, as 3 and 44100.
    EXPECT_EQ(probe->lastMode, 3);
    EXPECT_EQ(probe->lastRate, 44100);
    EXPECT_EQ(driver->Reserved(), 0);
    // ProbeDriver overrides none of these three, so the answers are the skeleton's defaults: no
    // buffer of its own and no frames to fill.
    EXPECT_EQ(driver->GetWritePointer(), nullptr);
    EXPECT_EQ(driver->GetFramesAvailable(), 0);
    driver->Shutdown();
    EXPECT_EQ(probe->shutdowns, 1);
    // The driver goes back through its descriptor, so the plug-in that made it also deletes it.
    loader.SoundDescriptor()->Destroy(driver);
    EXPECT_EQ(probe->destroyed, 1);
  }
}

// The skeleton turns an exception into a result the host can read: null from Create and -1 from
// Init. Shutdown has no result, so there the exception is just swallowed.
TEST_F(SkeletonPlugin, NothingThrownLeavesThePlugin) {
  probe->throwInCreate = true;
  EXPECT_EQ(Descriptor()->Create(0), nullptr);
  EXPECT_EQ(probe->created, 0);

  probe->throwInCreate = false;
  auto* driver = static_cast<GKSoundDriver*>(Descriptor()->Create(0));
  ASSERT_NE(driver, nullptr);
  probe->throwInInit = true;
  EXPECT_EQ(driver->Init(3, 44100, nullptr), -1);
  // Start counts before it throws, so 1 proves that the -1 came from the driver's exception and
  // not from an earlier refusal.
  EXPECT_EQ(probe->inits, 1);
  probe->throwInShutdown = true;
  driver->Shutdown();
  EXPECT_EQ(probe->shutdowns, 1);
  // A driver whose start and stop both threw must still be destroyed normally.
  Descriptor()->Destroy(driver);
  EXPECT_EQ(probe->destroyed, 1);
}

TEST_F(SkeletonPlugin, LogLinesGoToTheHostsNamedLogStampedAndCut) {
  DriverLoader loader;
  ASSERT_EQ(loader.LoadDriverLibrary(KES_SKELETON_PLUGIN), 1);  // hands over the host record
  // Opening with "w" empties the log, so the text read back holds only the two lines written
  // below.
  OpenNamedLog("skeleton.log", "w");
  writeLog("started\n");
  writeLog(std::string(300, 'x').c_str());
  const std::string text = GetNamedLogText("skeleton.log").value_or("");
  // "[<date and time>] started\n[<date and time>] xxx...": two stamps, the
  // long message cut at 255 characters.
  const size_t first = text.find("] started\n");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text[0], '[');
  // The text "] started\n" is 10 characters long, so the search begins at the second line's stamp
  // and can't find the first one again.
  const size_t second = text.find("] ", first + 10);
  ASSERT_NE(second, std::string::npos);
  // The comparison runs to the end of the log: of 300 characters 255 remain, and no line end is
  // added after the cut.
  EXPECT_EQ(text.substr(second + 2), std::string(255, 'x'));
}

TEST(SkeletonLog, AMessageIsCutAt255CharactersAfterItsStamp) {
  char line[soundplugin::kLogLineSize];
  const std::string longText(400, 'y');
  // The result is the length without the closing zero.
  EXPECT_EQ(soundplugin::FormatLogLine(line, false, "%s", longText.c_str()), 255u);
  EXPECT_EQ(std::string(line), std::string(255, 'y'));
  // 10 characters of hex, 4 for " at ", 2 digits and the line end make 17.
  EXPECT_EQ(soundplugin::FormatLogLine(line, false, "0x%08x at %d\n", 0x88890004u, 42), 17u);
  EXPECT_STREQ(line, "0x88890004 at 42\n");

  const size_t length = soundplugin::FormatLogLine(line, true, "%s", longText.c_str());
  const std::string stamped(line);
  EXPECT_EQ(stamped.size(), length);
  ASSERT_GT(stamped.size(), 255u + 4);
  EXPECT_EQ(stamped.front(), '[');
  // The last 257 characters are the "] " that closes the stamp and the 255 of the message, so the
  // limit applies to the message alone and the stamp doesn't shorten it.
  EXPECT_EQ(stamped.substr(stamped.size() - 257), "] " + std::string(255, 'y'));
  // What remains after the 255 is the stamp, which must stay below kLogStampSize.
  EXPECT_LT(stamped.size(), 255u + soundplugin::kLogStampSize);
}

// Checks the constants directly, without loading a plug-in. The names have to match to the letter,
// because the loader selects a driver by its name.
TEST(SkeletonLog, ThePluginsDescriptorValues) {
  struct Case {
    const soundplugin::PluginInfo& info;
    const char* name;
    int32_t minor, priority;
  } cases[] = {
      {soundplugin::kTonebell, "Windows Sound (WAV) driver", 1, 2},
      {soundplugin::kSessionmix, "Sessionmix driver", 0, 3},
      {soundplugin::kVoicegraph, "Voicegraph driver", 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.info.name, c.name);
    EXPECT_EQ(c.info.versionMinor, c.minor) << c.name;
    EXPECT_EQ(c.info.priority, c.priority) << c.name;
  }
}

}  // namespace
