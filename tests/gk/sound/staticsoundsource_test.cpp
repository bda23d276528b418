// The decoded source: its fixed-point step, gains, fades, loops, lengths and
// play states, mixing a sound whose every frame holds its own index, so the
// mixed output tells which frames were played.
#include "gk/sound/staticsoundsource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/gk/sound/soundfixture.h"
#include "tests/support/wavewriter.h"

namespace {

using soundtest::Definition;

class StaticSource : public soundtest::SoundTest {
 protected:
  // A mono 16-bit sound of the frames, frame i holding the sample i (so its
  // float is i / 32767), at the rate.
  std::unique_ptr<GKStaticSoundSource> Sound(int frames, uint32_t rate, uint32_t flags = 0, uint32_t loopStart = 0) {
    std::string data;
    for (int i = 0; i < frames; ++i) data += kestest::LE16(static_cast<uint16_t>(i));
    const std::string name = "index" + std::to_string(m_sounds.size()) + ".wav";
    AddFile(name, kestest::PcmWave({1, 1, rate, 16}, data));
    m_sounds.push_back(Definition(name.c_str()));
    SoundDefinition* d = m_sounds.back().get();
    d->SetFlags(flags);
    d->SetLoopStart(loopStart);
    auto source = std::make_unique<GKStaticSoundSource>();
    source->Bind(d);
    return source;
  }

  // Mixes frames frames into a cleared stereo buffer; the frame indices
  // heard on the left (-1 where nothing was mixed) and the result.
  static std::vector<int> Play(GKSoundSource* source, int frames, int32_t* result = nullptr, float gain = 1.0f) {
    std::vector<float> buffer(static_cast<size_t>(frames) * 2, 0.0f);
    const int32_t mixed = source->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, frames, gain);
    if (result) *result = mixed;
    std::vector<int> heard;
    for (int i = 0; i < std::max(mixed, 0); ++i)
      heard.push_back(static_cast<int>(std::lround(buffer[2 * i] * 32767.0f)));
    return heard;
  }

  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
  }

  std::vector<std::unique_ptr<SoundDefinition>> m_sounds;
};

TEST_F(StaticSource, TheStepIsTheRatesWholeHertzOverTheOutputRate) {
  struct Case {
    float rate;
    uint64_t step;
  } cases[] = {
      {22050.0f, uint64_t{1} << 31}, {22050.9f, uint64_t{1} << 31}, {44100.0f, uint64_t{1} << 32},
      {88200.0f, uint64_t{1} << 33}, {11025.5f, uint64_t{1} << 30}, {1.0f, (uint64_t{1} << 32) / 44100},
  };
  for (const Case& c : cases) EXPECT_EQ(GKStaticSoundSource::StepFor(c.rate), c.step) << c.rate;
  // Bound to a definition, the file's rate gives the step.
  EXPECT_EQ(Sound(10, 22050)->Step(), uint64_t{1} << 31);
}

// A rate that steps nowhere (below 1 Hz, or not a number) plays nothing: a
// sound played once ends at its first mix, as one whose file failed to
// decode, rather than holding its first sample for ever; a loop is silent
// where it is until it has a rate again.
TEST_F(StaticSource, ARateBelowOneHertzPlaysNothing) {
  for (float rate : {0.5f, 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(rate);
    auto once = Sound(100, 44100);
    once->SetParam(kSoundRate, rate);
    once->SetParam(kSoundState, 1);
    std::vector<float> buffer(2 * 64, 0.5f);
    EXPECT_EQ(once->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 64, 1.0f), -1);
    EXPECT_EQ(buffer, std::vector<float>(2 * 64, 0.5f));
    EXPECT_EQ(once->GetParam(kSoundState), 0.0f);

    auto loop = Sound(100, 44100, kSoundLoop);
    loop->SetParam(kSoundState, 1);
    EXPECT_EQ(Play(loop.get(), 10), Range(0, 10));
    loop->SetParam(kSoundRate, rate);
    EXPECT_EQ(loop->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 64, 1.0f), 64);
    EXPECT_EQ(buffer, std::vector<float>(2 * 64, 0.5f));
    EXPECT_EQ(loop->GetParam(kSoundState), 1.0f);
    loop->SetParam(kSoundRate, 44100);
    EXPECT_EQ(Play(loop.get(), 5), Range(10, 15));
  }
}

TEST_F(StaticSource, AHalfRateSoundPlaysEachFrameTwice) {
  auto source = Sound(4, 22050);
  source->SetParam(kSoundState, 1);
  int32_t mixed = 0;
  EXPECT_EQ(Play(source.get(), 10, &mixed), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(mixed, 8);
  EXPECT_EQ(Play(source.get(), 10, &mixed), std::vector<int>{});
  EXPECT_EQ(mixed, -1);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
}

// The gains a volume and a pan give, and what they make of a mono sound:
// each frame on the left at the left gain and on the right at the right
// gain, both times the gain the mix is asked for.
TEST_F(StaticSource, VolumeAndPanGiveTheGains) {
  struct Case {
    float volume, pan, left, right;
    float mixGain;
  } cases[] = {
      {0.8f, -1.0f, 0.8f, 0.0f, 1.0f},  {0.8f, 0.5f, 0.4f, 0.8f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
      {0.5f, -0.5f, 0.5f, 0.25f, 2.0f}, {0.6f, 1.0f, 0.0f, 0.6f, 0.5f},
  };
  // Two mono frames of either sign.
  AddFile("twoframes.wav", kestest::PcmWave({1, 1, 44100, 16}, kestest::S16({20000, -12000})));
  m_sounds.push_back(Definition("twoframes.wav"));
  const float frames[2] = {20000.0f / 32767.0f, -12000.0f / 32767.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan << " mix gain " << c.mixGain);
    GKStaticSoundSource source;
    source.Bind(m_sounds.back().get());
    source.SetParam(kSoundVolume, c.volume);
    source.SetParam(kSoundPan, c.pan);
    EXPECT_FLOAT_EQ(source.Gains().left, c.left);
    EXPECT_FLOAT_EQ(source.Gains().right, c.right);
    EXPECT_EQ(source.GetParam(kSoundVolume), c.volume);
    EXPECT_EQ(source.GetParam(kSoundPan), c.pan);

    source.SetParam(kSoundState, 1);
    std::vector<float> stereo(4, 0.0f);
    ASSERT_EQ(source.Mix(nullptr, stereo.data(), 2, 6, kMixAdd, 0, 2, c.mixGain), 2);
    for (int f = 0; f < 2; ++f) {
      EXPECT_NEAR(stereo[2 * f], frames[f] * c.left * c.mixGain, 1e-6f) << "left of frame " << f;
      EXPECT_NEAR(stereo[2 * f + 1], frames[f] * c.right * c.mixGain, 1e-6f) << "right of frame " << f;
    }
  }
}

TEST_F(StaticSource, StereoFramesMixIntoTheirChannelsAtTheOffsetAndStride) {
  m_sounds.push_back(Definition("st.wav"));
  AddFile("st.wav", kestest::PcmWave({1, 2, 44100, 16}, kestest::S16({16384, -16384, 32767, 0})));
  GKStaticSoundSource source;
  source.Bind(m_sounds.back().get());
  source.SetParam(kSoundVolume, 0.5f);
  source.SetParam(kSoundPan, 0.5f);  // gains 0.25, 0.5
  source.SetParam(kSoundState, 1);
  // Three samples a frame; mixing starts at sample 3 and adds.
  std::vector<float> buffer(12, 1.0f);
  EXPECT_EQ(source.Mix(nullptr, buffer.data(), 3, 6, kMixOverwrite, 3, 2, 2.0f), 2);
  const float a = 16384.0f / 32767.0f;
  EXPECT_EQ(buffer, (std::vector<float>{1, 1, 1, 1 + 0.5f * a, 1 - 1.0f * a, 1, 1 + 0.5f, 1 + 0.0f, 1, 1, 1, 1}));
}

TEST_F(StaticSource, AZeroSecondFadeOutLasts2205Frames) {
  auto source = Sound(10000, 44100);
  source->SetParam(kSoundState, 1);
  Play(source.get(), 100);
  source->SetParam(kSoundFadeOut, 0);
  int32_t mixed = 0;
  const std::vector<int> heard = Play(source.get(), 4096, &mixed);
  EXPECT_NEAR(mixed, 2205, 1);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
  EXPECT_EQ(source->GetParam(kSoundFadeOut), 1.0f);  // stopped
  // Played again, it starts at frame 0.
  source->SetParam(kSoundState, 1);
  EXPECT_EQ(Play(source.get(), 3), (std::vector<int>{0, 1, 2}));
}

TEST_F(StaticSource, AFadeRunsOverTheSecondsAtTheSourcesRate) {
  auto slow = Sound(10000, 8000);
  slow->SetParam(kSoundState, 1);
  slow->SetParam(kSoundFadeOut, 0.1f);   // 800 output frames
  slow->SetParam(kSoundFadeOut, 10.0f);  // ignored: one runs
  int32_t mixed = 0;
  Play(slow.get(), 4096, &mixed);
  EXPECT_NEAR(mixed, 800, 1);

  auto source = Sound(1000, 44100);
  source->SetParam(kSoundState, 1);
  source->SetParam(kSoundFadeIn, 0.01f);  // 441 frames from silence
  source->SetParam(kSoundFadeIn, 5.0f);   // ignored: one runs
  EXPECT_FLOAT_EQ(source->GetParam(kSoundFadeIn), 0.00001f);
  const std::vector<float> levels = [&] {
    std::vector<float> buffer(2 * 1000, 0.0f);
    source->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 1000, 1.0f);
    return buffer;
  }();
  EXPECT_EQ(source->GetParam(kSoundFadeIn), 1.0f);
  EXPECT_EQ(source->FadeStep(), 0.0f);
  // Frame 200 is heard at 200/441 of its level, frame 600 at its own.
  EXPECT_NEAR(levels[2 * 200] * 32767.0f / 200.0f, 200.0f / 441.0f, 0.001f);
  EXPECT_NEAR(levels[2 * 600] * 32767.0f, 600.0f, 0.01f);
}

TEST_F(StaticSource, ALoopReplaysFromItsStart) {
  auto source = Sound(5000, 44100, kSoundLoop, 1000);
  source->SetParam(kSoundState, 1);
  std::vector<int> heard;
  for (int call = 0; call < 4; ++call) {
    const std::vector<int> part = Play(source.get(), 3000);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  std::vector<int> expected = Range(0, 5000);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<int> loop = Range(1000, 5000);
    expected.insert(expected.end(), loop.begin(), loop.end());
  }
  expected.resize(12000);
  EXPECT_EQ(heard, expected);
  // A silent looping sound keeps its place in the loop.
  source->SetParam(kSoundVolume, 0);
  int32_t mixed = 0;
  Play(source.get(), 4000, &mixed);
  EXPECT_EQ(mixed, 4000);
  EXPECT_EQ(source->Position() >> 32, 1000u + (12000 - 5000 + 4000) % 4000);
}

TEST_F(StaticSource, ALoopStartPastTheEndLoopsTheWholeSound) {
  auto source = Sound(3, 44100, kSoundLoop, 7);
  source->SetParam(kSoundState, 1);
  EXPECT_EQ(Play(source.get(), 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(StaticSource, PlayStates) {
  auto source = Sound(100, 44100);
  EXPECT_EQ(source->GetParam(kSoundFadeOut), 1.0f);  // made stopped
  int32_t mixed = 0;
  Play(source.get(), 5, &mixed);
  EXPECT_EQ(mixed, 0);
  source->SetParam(kSoundState, 1);
  EXPECT_EQ(Play(source.get(), 3), (std::vector<int>{0, 1, 2}));
  source->SetParam(kSoundState, -1);
  EXPECT_EQ(source->GetParam(kSoundState), -1.0f);
  EXPECT_EQ(source->GetParam(kSoundFadeOut), 0.0f);
  Play(source.get(), 5, &mixed);
  EXPECT_EQ(mixed, 0);
  source->SetParam(kSoundState, 1);
  EXPECT_EQ(Play(source.get(), 2), (std::vector<int>{3, 4}));
  source->SetParam(kSoundState, 0.5f);  // not a state
  EXPECT_EQ(source->GetParam(kSoundState), 1.0f);
  source->SetParam(kSoundState, 0);
  EXPECT_EQ(source->Position(), 0u);
  source->SetParam(kSoundState, 1);
  EXPECT_EQ(Play(source.get(), 1), std::vector<int>{0});

  // Pausing while a fade-out runs stops; a fade-out stops a paused sound.
  source->SetParam(kSoundFadeOut, 1);
  source->SetParam(kSoundState, -1);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
  source->SetParam(kSoundState, 1);
  source->SetParam(kSoundState, -1);
  source->SetParam(kSoundFadeOut, 1);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
}

TEST_F(StaticSource, ASilentSoundMovesOnAndASilentFadeOutEndsIt) {
  auto source = Sound(100, 44100);
  source->SetParam(kSoundState, 1);
  int32_t mixed = 0;
  EXPECT_EQ(Play(source.get(), 40, &mixed, 0.0f), std::vector<int>(40, 0));
  EXPECT_EQ(mixed, 40);
  EXPECT_EQ(Play(source.get(), 2), (std::vector<int>{40, 41}));
  Play(source.get(), 100, &mixed, 0.0f);  // left past the end
  EXPECT_EQ(mixed, 100);
  Play(source.get(), 1, &mixed);
  EXPECT_EQ(mixed, -1);

  source->SetParam(kSoundState, 1);
  source->SetParam(kSoundFadeOut, 1);
  Play(source.get(), 10, &mixed, 0.0f);
  EXPECT_EQ(mixed, -1);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
}

TEST_F(StaticSource, LengthLimits) {
  auto source = Sound(5000, 44100);
  struct Case {
    int id;
    float value;
    float frames;  // GetParam(14) after
  } cases[] = {
      {kSoundLengthSeconds, 0.05f, 2205}, {kSoundLengthSeconds, 0.2f, 5000},  // 8820 frames exceed the sound
      {kSoundLengthSeconds, 6000, 5000},  {kSoundLengthSeconds, -1, 5000},   {kSoundLengthFrames, 100, 100},
      {kSoundLengthFrames, 5001, 5000},   {kSoundLengthFrames, -3, 5000},    {kSoundLengthFrames, 5000, 5000},
  };
  for (const Case& c : cases) {
    source->SetParam(c.id, c.value);
    EXPECT_EQ(source->GetParam(kSoundLengthFrames), c.frames) << c.id << " " << c.value;
    EXPECT_FLOAT_EQ(source->GetParam(kSoundLengthSeconds), c.frames / 44100.0f) << c.id << " " << c.value;
  }
  source->SetParam(kSoundLengthFrames, 100);
  source->SetParam(kSoundState, 1);
  int32_t mixed = 0;
  Play(source.get(), 4096, &mixed);
  EXPECT_EQ(mixed, 100);
  EXPECT_FLOAT_EQ(source->GetParam(kSoundProgress), 100.0f / 5000.0f);
}

TEST_F(StaticSource, ACloneStartsStoppedWithTheDefinitionsRateAndThePrototypesLimit) {
  auto prototype = Sound(1000, 22050, kSoundVocal | kSoundMuteInStation);
  SoundDefinition* d = m_sounds.back().get();
  d->m_biasdist = 1234;
  prototype->SetParam(kSoundLengthFrames, 500);
  prototype->SetParam(kSoundVolume, 0.25f);
  prototype->SetParam(kSoundRate, 8000);
  prototype->SetParam(kSoundState, 1);
  d->SetRate(44100);
  std::unique_ptr<GKSoundSource> clone(prototype->Clone());
  EXPECT_EQ(clone->GetParam(kSoundState), 0.0f);
  EXPECT_EQ(clone->GetParam(kSoundVolume), 1.0f);
  EXPECT_EQ(clone->GetParam(kSoundRate), 44100.0f);
  EXPECT_EQ(clone->GetParam(kSoundBiasDist), 1234.0f);
  EXPECT_EQ(clone->GetParam(kSoundLengthFrames), 500.0f);
  EXPECT_EQ(clone->GetParam(kSoundIsVocal), 1.0f);
  EXPECT_EQ(clone->GetParam(kSoundMutedInStation), 1.0f);
  EXPECT_EQ(clone->GetParam(kSoundLoops), 0.0f);
  EXPECT_STREQ(clone->GetInfo(kSoundName), "test sound");
  EXPECT_STREQ(clone->GetInfo(kSoundFile), d->File());
  EXPECT_EQ(clone->GetInfo(3), nullptr);
  // Pitch is a factor of the definition's rate.
  clone->SetParam(kSoundPitch, 0.5f);
  EXPECT_EQ(clone->GetParam(kSoundRate), 22050.0f);
  EXPECT_EQ(static_cast<GKStaticSoundSource*>(clone.get())->Step(), uint64_t{1} << 31);
}

TEST_F(StaticSource, ASoundWithoutSamplesEndsAtItsFirstMix) {
  m_sounds.push_back(Definition("nowhere.wav"));
  GKStaticSoundSource source;
  source.Bind(m_sounds.back().get());
  EXPECT_EQ(log.text, "load_sample: Couldn't open nowhere.wav (test sound)\n");
  source.SetParam(kSoundState, 1);
  int32_t mixed = 0;
  Play(&source, 10, &mixed);
  EXPECT_EQ(mixed, -1);
  EXPECT_EQ(source.GetParam(kSoundState), 0.0f);
}

}  // namespace
