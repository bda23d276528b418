// The mixer: frame counts, sums of effects and vocals, the volumes, the
// sample formats, the limiter and the ducking, and the instances' lists.
#include "gk/sound/supersound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "gk/sound/soundchannels.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundtable.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/support/heapbytes.h"
#include "tests/support/stdoutcapture.h"

namespace {

using soundtest::ConstantWave;
using soundtest::Q;

class MixerTest : public soundtest::SoundSystemTest {
 protected:
  MixerTest() { EXPECT_EQ(InitSound(), 1); }
};

TEST_F(MixerTest, FramesAskedAndSilence) {
  std::vector<float> out(10000 * 2, 7.0f);
  EXPECT_EQ(driver.callback->Mix(out.data(), kSoundSampleFloat, 10000, 2), 4096);
  for (size_t i = 0; i < 4096 * 2; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(out[4096 * 2], 7.0f);
  EXPECT_EQ(CurrentLimiterGain(), 1.0f);

  ShutdownSound();
  SuperSound disabled;
  std::vector<float> untouched(64, 7.0f);
  EXPECT_EQ(disabled.Mix(untouched.data(), kSoundSampleFloat, 32, 2), 32);
  for (float v : untouched) EXPECT_EQ(v, 7.0f);
}

TEST_F(MixerTest, EffectsAndVocalsAddUpUnderTheVolume) {
  Define("mono", ConstantWave(1, {8192}, 5000));                       // 0.25
  Define("stereo", ConstantWave(2, {4096, -16384}, 5000));             // 0.125, -0.5
  Define("vocal", ConstantWave(2, {4096, 4096}, 5000), kSoundVocal);  // 0.125 (not ducked here: floor 1)
  SetSoundDuckingLevel(1.0f);
  SoundHandle a = PlaySound("mono");
  SoundHandle b = PlaySound("stereo");
  std::vector<float> out = MixFloat(100);
  for (size_t f = 0; f < 100; ++f) {
    ASSERT_FLOAT_EQ(out[2 * f], Q(8192) + Q(4096)) << f;
    ASSERT_FLOAT_EQ(out[2 * f + 1], Q(8192) + Q(-16384)) << f;
  }
  SoundHandle v = PlaySound("vocal");
  g_sound_settings.volume = 0.5f;
  out = MixFloat(10);
  const float left = (Q(8192) + Q(4096) + Q(4096)) / 2;
  const float right = (Q(8192) + Q(-16384) + Q(4096)) / 2;
  EXPECT_FLOAT_EQ(out[0], left);
  EXPECT_FLOAT_EQ(out[1], right);

  // Mono takes the mean of the two sides; extra channels stay silent.
  out = MixFloat(4, 1);
  EXPECT_FLOAT_EQ(out[0], (left + right) / 2);
  out = MixFloat(4, 6);
  EXPECT_FLOAT_EQ(out[0], left);
  EXPECT_FLOAT_EQ(out[1], right);
  for (int c = 2; c < 6; ++c) EXPECT_EQ(out[c], 0.0f);
}

TEST_F(MixerTest, SixteenBitOutputClampsAndTruncates) {
  g_sound_settings.performAudioLimiting = 0;
  Define("full", ConstantWave(2, {32767, -32767}, 100));  // 1.0, -1.0
  Define("half", ConstantWave(2, {16384, -16384}, 100));  // 16384.5 and -16384.5 once scaled
  SoundHandle a = PlaySound("full");
  std::vector<int16_t> out(8);
  driver.callback->Mix(out.data(), kSoundSampleS16, 4, 2);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  SoundHandle b = PlaySound("half");
  driver.callback->Mix(out.data(), kSoundSampleS16, 4, 2);
  EXPECT_EQ(out[0], 32767);  // about 49152
  EXPECT_EQ(out[1], -32768);
  SoundStop(a);
  UpdateSound();
  driver.callback->Mix(out.data(), kSoundSampleS16, 4, 2);
  EXPECT_EQ(out[0], 16384);
  EXPECT_EQ(out[1], -16384);
}

TEST_F(MixerTest, LimiterGainOverTime) {
  Define("peak", ConstantWave(1, {24576}, 1));
  SoundHandle a = PlaySound("peak");
  SoundHandle b = PlaySound("peak");
  // The gain after each frame, frame 1 being the loud one.
  std::vector<float> gains;
  for (int32_t frame = 1; frame <= 88200 + 4; ++frame) {
    float out[2];
    driver.callback->Mix(out, kSoundSampleFloat, 1, 2);
    gains.push_back(CurrentLimiterGain());
  }
  const float peak = 2 * Q(24576);
  EXPECT_FLOAT_EQ(gains[0], 1.0f / (peak + 0.05f));
  EXPECT_FLOAT_EQ(gains[44100], 1.0f / (peak + 0.05f));  // held through frame 44101
  EXPECT_LT(gains[44100 + 22050], 1.0f);
  EXPECT_GT(gains[44100 + 22050], 1.0f / 1.55f);
  EXPECT_LT(gains[88200 - 2], 1.0f);
  EXPECT_EQ(gains[88200 + 2], 1.0f);

  g_sound_settings.performAudioLimiting = 0;
  SoundHandle c = PlaySound("peak");
  SoundHandle d = PlaySound("peak");
  float out[2];
  driver.callback->Mix(out, kSoundSampleFloat, 1, 2);
  EXPECT_EQ(CurrentLimiterGain(), 1.0f);
  EXPECT_FLOAT_EQ(out[0], peak);
}

// A source that adds one given value to the first frame it mixes, then
// ends: what no sound the game makes can reach the mix with.
class OneFrameSource : public GKSoundSource {
 public:
  explicit OneFrameSource(float value) : m_value(value) {}
  GKSoundSource* Clone() override { return new OneFrameSource(m_value); }
  void SetParam(int32_t id, float value) override {
    if (id == kSoundState) m_state = value;
  }
  float GetParam(int32_t id) override { return id == kSoundState ? m_state : 0.0f; }
  const char* GetInfo(int32_t) override { return nullptr; }
  int32_t Mix(void*, float* buffer, int32_t, int32_t, int32_t, int32_t offset, int32_t frames, float) override {
    if (m_state != 1.0f || frames <= 0) return 0;
    buffer[offset] += m_value;
    m_state = 0.0f;
    return frames;
  }

 private:
  float m_value;
  float m_state = 0.0f;
};

// A frame that is not a finite number sets no peak: the limiter's gain
// stays 1 and the steady sound after it keeps its level, where an infinite
// peak left a ramp of infinity less infinity that raised the gain for ever.
TEST_F(MixerTest, TheLimiterTakesNoPeakFromAFrameThatIsNotFinite) {
  Define("steady", ConstantWave(1, {8192}, 44100), kSoundLoop);
  SoundHandle steady = PlaySound("steady");
  for (float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(value);
    SoundHandle odd(new OneFrameSource(value));
    SoundPlay(odd);
    MixFloat(1);
    EXPECT_EQ(CurrentLimiterGain(), 1.0f);
    UpdateSound();
    for (int call = 0; call < 50; ++call) {
      const std::vector<float> out = MixFloat(4096);
      ASSERT_EQ(out[0], Q(8192)) << call;
      ASSERT_LE(CurrentLimiterGain(), 1.0f) << call;
    }
  }
}

TEST_F(MixerTest, VocalsDuckTheEffects) {
  g_sound_settings.performAudioLimiting = 0;
  Define("effect", ConstantWave(1, {16384}, 30000));              // 0.5
  Define("voice", ConstantWave(1, {8192}, 30000), kSoundVocal);  // 0.25
  SoundHandle e = PlaySound("effect");
  SoundHandle v = PlaySound("voice");
  EXPECT_EQ(VocalChannelCount(), 1u);
  std::vector<float> out = MixFloat(4096);
  EXPECT_NEAR(out[0], Q(16384) * (1.0f - 0.000075f) + Q(8192), 1e-6);
  // Frame k (from 1) is 0.5 * max(0.25, 1 - 0.000075 k) + 0.25.
  std::vector<float> all;
  for (int i = 0; i < 3; ++i) {
    std::vector<float> part = MixFloat(4096);
    all.insert(all.end(), part.begin(), part.end());
  }
  auto expectFrame = [&](const std::vector<float>& samples, int32_t index, int32_t k) {
    const float duck = std::max(0.25f, 1.0f - 0.000075f * static_cast<float>(k));
    EXPECT_NEAR(samples[2 * index], Q(16384) * duck + Q(8192), 1e-4) << k;
  };
  expectFrame(all, 0, 4097);
  expectFrame(all, 5903, 10000);
  expectFrame(all, 3 * 4096 - 1, 4 * 4096);
  EXPECT_FLOAT_EQ(CurrentDuckGain(), 0.25f);

  SoundStop(v);
  UpdateSound();
  EXPECT_EQ(VocalChannelCount(), 0u);
  out = MixFloat(100);
  EXPECT_NEAR(CurrentDuckGain(), 0.25f + 0.000075f * 100, 1e-4);

  SetSoundMute(1, 1);
  out = MixFloat(1);
  EXPECT_FLOAT_EQ(out[0], Q(16384) * 0.25f);
  SetSoundMute(0, 1);
  out = MixFloat(1);
  EXPECT_FLOAT_EQ(out[0], Q(16384));
  SetSoundDuckingLevel(1.5f);
  EXPECT_EQ(GetSoundDuckingLevel(), 1.0f);
}

TEST_F(MixerTest, Instances) {
  Define("later", ConstantWave(1, {8192}, 100), 0, 0);
  SoundHandle none = CreateSound("no such sound");
  EXPECT_TRUE(none);
  EXPECT_EQ(none.Get(), nullptr);
  SoundPlay(none);
  EXPECT_EQ(EffectChannelCount(), 0u);

  SoundDefinition* later = FindSoundDefinition("later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->m_source, nullptr);
  SoundHandle first = CreateSound("later");
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(later->m_preload, 1);
  GKSoundSource* prototype = later->m_source;
  SoundHandle second = CreateSound("later");
  EXPECT_EQ(later->m_source, prototype);

  SoundPause(first);
  EXPECT_EQ(first->GetParam(kSoundState), -1.0f);
  EXPECT_EQ(EffectChannelCount(), 1u);
  std::vector<float> out = MixFloat(4);
  EXPECT_EQ(out[0], 0.0f);
  SoundPlay(first);
  EXPECT_EQ(EffectChannelCount(), 1u);
  out = MixFloat(4);
  EXPECT_FLOAT_EQ(out[0], Q(8192));
  // The list keeps the instance alive after its caller lets go.
  first.Release();
  out = MixFloat(4);
  EXPECT_FLOAT_EQ(out[0], Q(8192));
  // The mix after the last frame ends it.
  out = MixFloat(100);
  out = MixFloat(1);
  UpdateSound();
  EXPECT_EQ(EffectChannelCount(), 0u);
}

// Fifty plays of a sound defined with a rate below 1 Hz: each ends at its
// first mix, leaving no instance and no offset in the output, where each
// once held its first sample for ever.
TEST_F(MixerTest, ASoundThatCannotStepLeavesNoInstanceBehind) {
  AddFile("slow.wav", ConstantWave(1, {8192}, 100));
  AddSoundDefinition("slow", "slow.wav", 0.5f, 1, 0, 3000.0f, 0);
  for (int i = 0; i < 50; ++i) PlaySound("slow");
  EXPECT_EQ(EffectChannelCount(), 50u);
  std::vector<float> out = MixFloat(4096);
  UpdateSound();
  EXPECT_EQ(EffectChannelCount(), 0u);
  EXPECT_EQ(out, std::vector<float>(2 * 4096, 0.0f));
}

class LifecycleTest : public soundtest::SoundSystemTest {};

// Twenty thousand plays of a long name, with no sound driver and with one
// (the name in no table): nothing of them stays once their handles are let
// go, where every name asked for was once kept for the life of the process.
TEST_F(LifecycleTest, PlaysKeepNothingOnceTheirHandlesAreGone) {
  const char* name = "interface/menu/a_click_that_no_table_defines";
  auto growth = [name] {
    const size_t before = kestest::HeapBytesInUse();
    for (int i = 0; i < 20000; ++i) PlaySound(name);
    const size_t after = kestest::HeapBytesInUse();
    return after > before ? after - before : 0;
  };
  // Each name kept would be a heap copy of 45 characters: a megabyte in all.
  EXPECT_LT(growth(), 16u * 1024) << "without a driver";
  ASSERT_EQ(InitSound(), 1);
  EXPECT_LT(growth(), 16u * 1024) << "with a driver";
}

TEST_F(LifecycleTest, FailingDriverLeavesTheGameSilent) {
  driver.initResult = -1;
  destroyed = 0;
  kestest::StdoutCapture output;
  EXPECT_EQ(InitSound(), 0);
  // The run's log (standard output) says the game has no sound.
  EXPECT_EQ(output.Take(), "fake failed to initialize; the game runs without sound.\n");
  EXPECT_EQ(SoundEnabled(), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(supervisor.SoundDriver(), nullptr);
  EXPECT_FALSE(CreateSound("x"));
  UpdateSound();
  StopMusic();
}

}  // namespace
