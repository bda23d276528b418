// The sound overlay's lines and the recording commands: file names, the
// header, the sizes written at the end, and their life with the sound
// system.
#include "gk/sound/soundcommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/widgets/ctextdraw.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using soundtest::ConstantWave;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the test in a fresh working folder, where recordings land.
class InFolder {
 public:
  InFolder() : m_was(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(folder.path().c_str()), 0); }
  ~InFolder() {
    EXPECT_EQ(chdir(m_was), 0);
    free(m_was);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  void Touch(const char* name) { std::ofstream(folder.file(name)) << "x"; }
  kestest::TempDir folder;

 private:
  char* m_was;
};

class SoundCommandsTest : public soundtest::SoundSystemTest {
 protected:
  SoundCommandsTest() { EXPECT_EQ(InitSound(), 1); }
  ~SoundCommandsTest() override { EndSoundDebugging(); }
};

TEST_F(SoundCommandsTest, ARecordingTakesTheFirstFreeNameAndIsAnEmptyWave) {
  InFolder here;
  here.Touch("soundout");
  here.Touch("soundout.01.wav");
  StopSoundRecording();  // nothing open: nothing happens
  StartSoundRecording();
  EXPECT_EQ(SoundRecordingName(), "soundout.02.wav");
  StartSoundRecording();  // one at a time
  EXPECT_EQ(SoundRecordingName(), "soundout.02.wav");
  StopSoundRecording();
  EXPECT_EQ(SoundRecordingName(), "");
  const unsigned char expected[] = {0x52, 0x49, 0x46, 0x46, 0x24, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56,
                                    0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                    0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                                    0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(ReadFile(here.folder.file("soundout.02.wav")), std::string(std::begin(expected), std::end(expected)));
  EXPECT_EQ(ReadFile(here.folder.file("soundout")), "x");

  // The toggle starts the next one; the sound system's end closes it.
  ToggleSoundRecording();
  EXPECT_EQ(SoundRecordingName(), "soundout.03.wav");
  ShutdownSound();
  EXPECT_EQ(SoundRecordingName(), "");
  EXPECT_EQ(ReadFile(here.folder.file("soundout.03.wav")).size(), 44u);
}

// The part file is opened through the resolver, which takes one an earlier
// run left in another case: the recording still lands at its name, and no
// part file is left behind.
TEST_F(SoundCommandsTest, APartFileLeftInAnotherCaseIsTheOneRenamed) {
  InFolder here;
  here.Touch("SoundOut.Part");
  StartSoundRecording();
  EXPECT_EQ(SoundRecordingName(), "soundout");
  StopSoundRecording();
  EXPECT_EQ(ReadFile(here.folder.file("soundout")).size(), 44u);
  EXPECT_FALSE(std::ifstream(here.folder.file("SoundOut.Part")).good());
  EXPECT_FALSE(std::ifstream(here.folder.file("soundout.part")).good());
}

// A pipe that took the recording's name meanwhile stays: the recording is
// kept under its part name.
TEST_F(SoundCommandsTest, ARecordingNeverTakesANameThatIsNotARegularFile) {
  InFolder here;
  StartSoundRecording();
  ASSERT_EQ(SoundRecordingName(), "soundout");
  ASSERT_EQ(mkfifo(here.folder.file("soundout").c_str(), 0600), 0);
  testing::internal::CaptureStdout();
  StopSoundRecording();
  testing::internal::GetCapturedStdout();
  struct stat st{};
  ASSERT_EQ(lstat(here.folder.file("soundout").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ReadFile(here.folder.file("soundout.part")).size(), 44u);
}

TEST_F(SoundCommandsTest, WithoutARenderCoreTheCommandsDoNothing) {
  InFolder here;
  g_supervisor = nullptr;
  StartSoundRecording();
  ToggleSoundRecording();
  ToggleSoundOverlay();
  g_supervisor = &supervisor;
  EXPECT_EQ(SoundRecordingName(), "");
  EXPECT_EQ(SoundOverlay(), nullptr);
  EXPECT_FALSE(std::ifstream(here.folder.file("soundout")).good());
}

TEST_F(SoundCommandsTest, TheOverlayListsMusicThenVocalsThenEffects) {
  ToggleSoundOverlay();
  ASSERT_NE(SoundOverlay(), nullptr);
  EXPECT_EQ(SoundOverlay()->m_post, 1);
  EXPECT_TRUE(GKSndListRenderer::Lines().empty());

  Define("a", ConstantWave(1, {100}, 1000));
  Define("b", ConstantWave(1, {100}, 1000));
  SoundHandle a = PlaySound("a");
  SoundHandle b = PlaySound("b");
  b->SetParam(kSoundVolume, 0.5f);
  MixFloat(500);
  EXPECT_EQ(GKSndListRenderer::Lines(),
            (std::vector<std::string>{"1: 050% (1.00) a:a.wav", "2: 050% (0.50) b:b.wav"}));

  // Each line is drawn at y 15 times its place.
  kestest::RecordingGKGL gl;
  SoundOverlay()->Draw(&gl);
  CTextDraw* text = SoundOverlay()->Text();
  EXPECT_EQ(text->text, "2: 050% (0.50) b:b.wav");
  EXPECT_EQ(text->x, 0.0f);
  EXPECT_EQ(text->y, 15.0f);

  Define("v", ConstantWave(1, {100}, 1000), kSoundVocal);
  SoundHandle v = PlaySound("v");
  AddFile("music/m.ogg", soundtest::Ogg(20000, 2));
  g_sound_settings.musicVolume = 0.5f;
  g_sound_settings.volume = 0.5f;
  {
    std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
    PlayMusic("music/m.ogg", 1.0f);
  }
  EXPECT_EQ(GKSndListRenderer::Lines(),
            (std::vector<std::string>{"0: 000% (0.50) music/m.ogg:music/m.ogg", "Vocal 1: 000% (0.50) v:v.wav",
                                      "2: 050% (0.50) a:a.wav", "3: 050% (0.25) b:b.wav"}));
  ToggleSoundOverlay();
  EXPECT_EQ(SoundOverlay(), nullptr);
  StopMusic();
}

// The overlay reads the lists and the music while the audio thread mixes
// and drops the fading stream that ends.
class SoundOverlayThreads : public SoundCommandsTest {};

TEST_F(SoundOverlayThreads, LinesWhileTheAudioThreadMixes) {
  Define("a", ConstantWave(1, {100}, 300));
  AddFile("music/t.ogg", soundtest::Ogg(3000, 2));
  SoundCallback* callback = driver.callback;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> out(2 * 256);
    for (int i = 0; i < 20000 && !stop.load(std::memory_order_acquire); ++i)
      callback->Mix(out.data(), kSoundSampleFloat, 256, 2);
  });
  size_t seen = 0;
  for (int round = 0; round < 200; ++round) {
    {
      std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
      PlayMusic("music/t.ogg", 1.0f);
    }
    SoundHandle h = PlaySound("a");
    seen += GKSndListRenderer::Lines().size();
    UpdateSound();
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GT(seen, 0u);
  {
    std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
    StopMusic();
  }
}

}  // namespace
