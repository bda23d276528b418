// The plug-in itself, voicegraph.so from the program's drivers folder:
// loaded by the program's driver loader beside sessionmix.so, chosen by its
// priority and playing the host's mix into the capture dump; and passed
// over for sessionmix when the engine cannot be made.
#include "gk/supervisor/driverloader.h"
#include "include/gksounddriver.h"
#include "kes_testpaths.h"
#include "platform/audio/xaudio2.h"
#include "tests/support/rampcallback.h"
#include "tests/support/tempdir.h"
#include "voicegraphfixture.h"

namespace {

class VoicegraphPluginThreads : public voicegraphtest::VoicegraphFixture {};

TEST_F(VoicegraphPluginThreads, TheLoaderChoosesItByPriorityAndTheMixReachesTheCaptureDump) {
  kestest::TempDir dir;
  plat::AudioSelection selection;
  selection.driver = "capture";
  selection.dump = dir.file("played.wav");
  plat::OverrideAudioSelection(selection);
  OpenNamedLog(kVoicegraphLog, "w");

  DriverLoader loader;
  ASSERT_EQ(loader.LoadDriverLibrary(KES_SESSIONMIX_PLUGIN), 1);
  ASSERT_EQ(loader.LoadDriverLibrary(KES_VOICEGRAPH_PLUGIN), 1);
  ASSERT_EQ(loader.Descriptors().size(), 2u);
  const DriverDescriptor* descriptor = loader.Descriptors()[1];
  EXPECT_STREQ(descriptor->name, "Voicegraph driver");
  EXPECT_EQ(descriptor->versionMajor, 10);
  EXPECT_EQ(descriptor->versionMinor, 0);
  EXPECT_EQ(descriptor->type, 1);
  EXPECT_EQ(descriptor->priority, 4);
  // Its one export.
  ASSERT_EQ(loader.Modules().size(), 2u);
  EXPECT_NE(plat::FindModuleSymbol(loader.Modules()[1], "GetDrivers"), nullptr);
  EXPECT_EQ(plat::FindModuleSymbol(loader.Modules()[1], "KesCreateComObject"), nullptr);

  // No name configured: the highest priority.
  GKSoundDriver* driver = loader.SelectSoundDriver("");
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(loader.SoundDescriptor(), nullptr);
  EXPECT_STREQ(loader.SoundDescriptor()->name, "Voicegraph driver");
  kestest::RampCallback ramp;
  ASSERT_EQ(driver->Init(kSoundHostMode, kSoundHostRate, &ramp), 1);
  constexpr uint32_t kPreRoll = 3 * 2048, kFrames = 441 * 40;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  driver->Shutdown();  // the engine goes: the dump is finished
  loader.SoundDescriptor()->Destroy(driver);
  EXPECT_NE(Log().find("m_isvista = 1\nm_iswin7 = 1\n"), std::string::npos) << Log();

  const std::vector<uint8_t> samples = sessionmixtest::DumpedData(selection.dump);
  ASSERT_EQ(samples.size(), kFrames * 8);
  for (size_t k = 0; k < kFrames; ++k) {
    const float left = k < kPreRoll ? 0.0f : kestest::RampCallback::SampleFloat(k - kPreRoll);
    ASSERT_EQ(voicegraphtest::CapturedSample(samples, k, 2, 0), left) << "frame " << k;
    ASSERT_EQ(voicegraphtest::CapturedSample(samples, k, 2, 1), -left) << "frame " << k;
  }
}

TEST_F(VoicegraphPluginThreads, WithoutTheEngineTheLoaderTakesSessionmix) {
  plat::UnregisterComClass(sndapi::CLSID_XAudio2);
  OpenNamedLog(kVoicegraphLog, "w");
  DriverLoader loader;
  ASSERT_EQ(loader.LoadDriverLibrary(KES_VOICEGRAPH_PLUGIN), 1);
  ASSERT_EQ(loader.LoadDriverLibrary(KES_SESSIONMIX_PLUGIN), 1);
  GKSoundDriver* driver = loader.SelectSoundDriver("");
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(loader.SoundDescriptor(), nullptr);
  EXPECT_STREQ(loader.SoundDescriptor()->name, "Sessionmix driver");
  loader.SoundDescriptor()->Destroy(driver);
  // The voicegraph driver was made, found wanting and dropped.
  EXPECT_NE(Log().find("m_isvista = 1\nm_iswin7 = 1\nXAudio2Create() failed: 0x80040154\n"), std::string::npos)
      << Log();
  ASSERT_EQ(loader.Descriptors().size(), 1u);
  EXPECT_STREQ(loader.Descriptors()[0]->name, "Sessionmix driver");
}

}  // namespace
