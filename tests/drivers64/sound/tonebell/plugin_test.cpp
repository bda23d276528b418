// The plug-in itself, tonebell.so from the program's drivers folder, beside
// the other two sound plug-ins: on a system before version 6 it is the one
// valid driver and is chosen; named in config.ini it is chosen over the
// higher priorities; and the sound system switches from voicegraph to it
// and back, one driver running at a time, the music going on.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundsource.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/driverloader.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/gksounddriver.h"
#include "kes_testpaths.h"
#include "tests/gk/sound/soundfixture.h"
#include "tests/support/decodedstereo.h"
#include "tests/support/rampcallback.h"
#include "tonebellfixture.h"

namespace {

using kestest::RampCallback;
using tonebelltest::CapturedSample;

constexpr const char* kTonebellName = "Windows Sound (WAV) driver";

class TonebellPluginThreads : public tonebelltest::TonebellFixture {
 protected:
  // The three sound plug-ins in one folder, as the program has them.
  std::string DriversFolder() {
    namespace fs = std::filesystem;
    const std::string path = folder.file("drivers64");
    fs::create_directories(path);
    for (const char* plugin : {KES_SESSIONMIX_PLUGIN, KES_TONEBELL_PLUGIN, KES_VOICEGRAPH_PLUGIN})
      fs::create_symlink(plugin, path + "/" + fs::path(plugin).filename().string());
    return path;
  }
};

TEST_F(TonebellPluginThreads, BeforeVersionSixOnlyTonebellIsValidAndIsChosen) {
  plat::SetReportedOSVersion({5, 1, 2600});
  DriverLoader loader;
  loader.SetWindow(window.Handle());
  loader.LoadDriverDirectory(DriversFolder().c_str());
  ASSERT_EQ(loader.Descriptors().size(), 3u);
  // In the folder's name order.
  const DriverDescriptor* tonebell = loader.Descriptors()[1];
  EXPECT_STREQ(tonebell->name, kTonebellName);
  EXPECT_EQ(tonebell->versionMajor, 10);
  EXPECT_EQ(tonebell->versionMinor, 1);
  EXPECT_EQ(tonebell->type, 1);
  EXPECT_EQ(tonebell->priority, 2);
  // Its one export.
  EXPECT_NE(plat::FindModuleSymbol(loader.Modules()[1], "GetDrivers"), nullptr);
  EXPECT_EQ(plat::FindModuleSymbol(loader.Modules()[1], "KesCreateComObject"), nullptr);

  GKSoundDriver* driver = loader.SelectSoundDriver("");
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(loader.SoundDescriptor(), nullptr);
  EXPECT_STREQ(loader.SoundDescriptor()->name, kTonebellName);
  // The other two were made, found wanting and dropped.
  ASSERT_EQ(loader.Descriptors().size(), 1u);
  RampCallback ramp;
  ASSERT_EQ(driver->Init(kSoundHostMode, kSoundHostRate, &ramp), 0);
  constexpr uint32_t kFrames = 441 * 40, kPreRoll = 2 * 4096;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  driver->Shutdown();
  loader.SoundDescriptor()->Destroy(driver);
  // Before version 6: waveOut, two blocks circulating.
  EXPECT_EQ(plat::CountApiCalls("IDirectSound8::Initialize"), 0u);
  ASSERT_NO_FATAL_FAILURE(tonebelltest::ExpectSilenceThenRamp(plat::CapturedAudio(), kFrames, kPreRoll, true));
}

TEST_F(TonebellPluginThreads, NamedInTheSettingsItIsChosenOverHigherPriorities) {
  DriverLoader loader;
  loader.SetWindow(window.Handle());
  loader.LoadDriverDirectory(DriversFolder().c_str());
  ASSERT_EQ(loader.Descriptors().size(), 3u);
  GKSoundDriver* driver = loader.SelectSoundDriver(kTonebellName);
  ASSERT_NE(driver, nullptr);
  const DriverDescriptor* chosen = loader.SoundDescriptor();
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->name, kTonebellName);
  EXPECT_EQ(chosen->versionMajor, 10);
  EXPECT_EQ(chosen->versionMinor, 1);
  EXPECT_EQ(chosen->priority, 2);
  EXPECT_EQ(loader.Descriptors().size(), 3u);
  chosen->Destroy(driver);
}

// The frame of the music that heard (stereo) follows from, searched from
// first to last, within tolerance; SIZE_MAX when there is none.
size_t FindInMusic(const std::vector<float>& music, const std::vector<float>& heard, size_t first, size_t last,
                   float tolerance) {
  const size_t frames = heard.size() / 2;
  for (size_t at = first; at <= last && (at + frames) * 2 <= music.size(); ++at) {
    size_t i = 0;
    while (i < heard.size() && std::fabs(heard[i] - music[at * 2 + i]) <= tolerance) ++i;
    if (i == heard.size()) return at;
  }
  return std::numeric_limits<size_t>::max();
}

// Frames from..to of a capture of 16-bit or float stereo, as floats.
std::vector<float> HeardFrames(const std::vector<uint8_t>& captured, bool isFloat, size_t from, size_t to) {
  std::vector<float> out;
  for (size_t k = from; k < to; ++k)
    for (uint32_t c = 0; c < 2; ++c)
      out.push_back(isFloat ? CapturedSample(captured, k, 2, c)
                            : static_cast<float>(tonebelltest::Captured16(captured, k, 2, c)) / 32768.0f);
  return out;
}

TEST_F(TonebellPluginThreads, SwitchingFromVoicegraphToTonebellAndBackKeepsOneDriverAndTheMusicGoing) {
  InstallMessageTable(g_default_message_table, kMessageTableCount);
  const std::string& ogg = soundtest::Ogg(150000, 2);
  const std::string oggPath = folder.write("switch.ogg", ogg);
  ASSERT_EQ(VfsAddMemoryFile("music/switch.ogg", ogg.data(), ogg.size()), 0);
  const std::vector<float> music = kestest::DecodedStereo(oggPath, 150000);
  ASSERT_EQ(music.size(), 300000u);
  // The render core opens its window of the program's class.
  if (!plat::IsWindowClassRegistered("OstrelWindow")) {
    ASSERT_TRUE(plat::RegisterWindowClass({"OstrelWindow", &plat::DefaultWindowProc, 0}));
  }
  {
    // The render core's start logs what it finds, which is no part of this
    // test.
    struct Quiet : GameLog {
      void Write(const char*) override {}
    } quiet;
    GameLog* was = g_game_log;
    g_game_log = &quiet;
    auto supervisor = std::make_unique<Supervisor>(DriversFolder());
    g_game_log = was;
    ASSERT_NE(supervisor->SoundDriver(), nullptr);
    const DriverDescriptor* voicegraph = supervisor->SoundDescriptor();
    ASSERT_STREQ(voicegraph->name, "Voicegraph driver");
    const DriverDescriptor* tonebell = nullptr;
    for (const DriverDescriptor* d : supervisor->Loader().Descriptors())
      if (std::string(d->name) == kTonebellName) tonebell = d;
    ASSERT_NE(tonebell, nullptr);

    ASSERT_EQ(InitSound(), 1);
    {
      std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
      MusicDefinition()->SetFlag(kSoundLoop, false);
      PlayMusic("music/switch.ogg", 1.0f);
    }
    GKSoundSource* stream = CurrentMusicStream();
    ASSERT_NE(stream, nullptr);

    constexpr uint32_t kPhase = 441 * 50;
    struct Phase {
      const DriverDescriptor* driver;
      bool isFloat;
      size_t preRoll;  // silent frames the driver plays first
    };
    const Phase phases[] = {{voicegraph, true, 3 * 2048}, {tonebell, false, 4096}, {voicegraph, true, 3 * 2048}};
    size_t heardUpTo = 0;  // the music frame after the last one heard
    size_t mixedAhead = 0;  // what a driver may have mixed and not played
    for (size_t p = 0; p < 3; ++p) {
      const Phase& phase = phases[p];
      SCOPED_TRACE(testing::Message() << "phase " << p << ": " << phase.driver->name);
      if (p > 0) {
        ASSERT_EQ(SwitchSoundDriver(phase.driver), 1);
      }
      // One driver, the one asked for, playing through the one output.
      EXPECT_EQ(supervisor->SoundDescriptor(), phase.driver);
      EXPECT_EQ(SoundEnabled(), 1);
      EXPECT_EQ(CurrentMusicStream(), stream);
      ASSERT_TRUE(plat::IsAudioOutputOpen());
      EXPECT_EQ(plat::LastAudioOutputFormat().sample,
                phase.isFloat ? plat::AudioSample::kFloat32 : plat::AudioSample::kS16);
      ASSERT_TRUE(plat::AdvanceAudio(kPhase));

      const std::vector<uint8_t> captured = plat::CapturedAudio();
      ASSERT_EQ(captured.size(), kPhase * (phase.isFloat ? 8u : 4u));
      const std::vector<float> silence = HeardFrames(captured, phase.isFloat, 0, phase.preRoll);
      for (size_t i = 0; i < silence.size(); ++i) ASSERT_EQ(silence[i], 0.0f) << "frame " << i / 2;
      // The music from where it was, less nothing heard twice, at most
      // what the last driver had mixed ahead skipped.
      const std::vector<float> heard = HeardFrames(captured, phase.isFloat, phase.preRoll, kPhase);
      const float tolerance = phase.isFloat ? 0.0f : 1.0f / 32768.0f;
      const size_t at = FindInMusic(music, heard, heardUpTo, heardUpTo + mixedAhead, tolerance);
      ASSERT_NE(at, std::numeric_limits<size_t>::max()) << "the music does not go on";
      heardUpTo = at + heard.size() / 2;
      mixedAhead = phase.preRoll;
    }
    EXPECT_EQ(plat::CountApiCalls("IXAudio2SourceVoice::DestroyVoice"), 1u);
    EXPECT_EQ(plat::CountApiCalls("IDirectSoundBuffer::Stop"), 1u);
    EXPECT_NE(Log().find("DirectSound Initialized.\n"), std::string::npos) << Log();

    ShutdownSound();
    supervisor.reset();
    g_supervisor = nullptr;
  }
  VfsRemoveFile("music/switch.ogg");
  FreeSoundTable();
  FreeSampleCache();
  InstallMessageTable(nullptr, 0);
}

}  // namespace
