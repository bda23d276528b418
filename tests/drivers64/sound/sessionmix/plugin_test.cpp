// The plug-in itself, sessionmix.so from the program's drivers folder:
// loaded and chosen by name by the program's driver loader, playing the
// host's mix through the session stand-in into the capture dump.
#include "gk/supervisor/driverloader.h"
#include "include/gksounddriver.h"
#include "kes_testpaths.h"
#include "sessionmixfixture.h"
#include "tests/support/rampcallback.h"
#include "tests/support/tempdir.h"

namespace {

// Plays a known ramp through the driver the loader hands out, then compares the written dump with
// it sample by sample. The fixture supplies the frozen clock, the stepped audio and the log. The
// test sets its output and device before Init, and reads the dump only after Shutdown has finished
// it.
class SessionmixPluginThreads : public sessionmixtest::SessionmixFixture {};

TEST_F(SessionmixPluginThreads, TheLoaderChoosesItByNameAndTheMixReachesTheCaptureDump) {
  kestest::TempDir dir;
  plat::AudioSelection selection;
  selection.driver = "capture";
  selection.dump = dir.file("played.wav");
  plat::OverrideAudioSelection(selection);
  plat::OverrideWasapiDevice(Device(44100, 2));

  DriverLoader loader;
  ASSERT_EQ(loader.LoadDriverLibrary(KES_SESSIONMIX_PLUGIN), 1);
  ASSERT_EQ(loader.Descriptors().size(), 1u);
  const DriverDescriptor* descriptor = loader.Descriptors()[0];
  EXPECT_STREQ(descriptor->name, "Sessionmix driver");
  EXPECT_EQ(descriptor->versionMajor, 10);
  EXPECT_EQ(descriptor->versionMinor, 0);
  EXPECT_EQ(descriptor->type, 1);
  EXPECT_EQ(descriptor->priority, 3);
  // Its one export.
  ASSERT_EQ(loader.Modules().size(), 1u);
  EXPECT_NE(plat::FindModuleSymbol(loader.Modules()[0], "GetDrivers"), nullptr);
  EXPECT_EQ(plat::FindModuleSymbol(loader.Modules()[0], "KesCreateComObject"), nullptr);

  // This local hides the fixture's unique_ptr of the same name, which stays empty here, so
  // TearDown does not free this object; the descriptor's Destroy has to.
  GKSoundDriver* driver = loader.SelectSoundDriver("Sessionmix driver");
  ASSERT_NE(driver, nullptr);
  kestest::RampCallback ramp;
  ASSERT_EQ(driver->Init(kSoundHostMode, kSoundHostRate, &ramp), 1);
  constexpr uint32_t kPeriod = 441, kBuffer = 2 * kPeriod, kFrames = kPeriod * 10;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  driver->Shutdown();  // the session stops: the dump is finished
  loader.SoundDescriptor()->Destroy(driver);
  EXPECT_NE(Log().find("m_isvista = 1\nm_iswin7 = 1\n"), std::string::npos) << Log();

  const std::vector<uint8_t> samples = sessionmixtest::DumpedData(selection.dump);
  // Two float channels take 8 bytes a frame, so 4410 frames make 35280 bytes.
  ASSERT_EQ(samples.size(), kFrames * 8);
  for (size_t k = 0; k < kFrames; ++k) {
    // The first two periods are silence: frame 881 is still 0 and frame 882 carries ramp sample 0.
    // The right channel is the left negated, so swapped channels would fail.
    const float left = k < kBuffer ? 0.0f : kestest::RampCallback::SampleFloat(k - kBuffer);
    ASSERT_EQ(sessionmixtest::CapturedSample(samples, k, 2, 0), left) << "frame " << k;
    ASSERT_EQ(sessionmixtest::CapturedSample(samples, k, 2, 1), -left) << "frame " << k;
  }
}

}  // namespace
