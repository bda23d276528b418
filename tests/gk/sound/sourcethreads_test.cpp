// The game thread changes a playing source while the audio thread mixes it
// (ThreadSanitizer runs these): every parameter the mix reads is shared
// safely, and a change made during a mix is not undone by it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/staticsoundsource.h"
#include "tests/gk/sound/soundfixture.h"
#include "tests/support/wavewriter.h"

namespace {

using soundtest::Definition;

class SourceThreads : public soundtest::SoundTest {
 protected:
  // Mixes the source on a second thread in blocks of 256 frames, calls
  // times, while the body runs on this one; the body's steps are bounded.
  template <class Body>
  static void MixWhile(GKSoundSource* source, int calls, Body body) {
    std::thread audio([source, calls] {
      std::vector<float> buffer(2 * 256);
      for (int i = 0; i < calls; ++i) source->Mix(nullptr, buffer.data(), 2, 6, kMixOverwrite, 0, 256, 1.0f);
    });
    body();
    audio.join();
  }
};

TEST_F(SourceThreads, ADecodedSourceChangedWhileItMixes) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += kestest::LE16(static_cast<uint16_t>(i % 3000));
  AddFile("t.wav", kestest::PcmWave({1, 2, 22050, 16}, data));
  auto d = Definition("t.wav", kSoundLoop);
  GKStaticSoundSource prototype;
  prototype.Bind(d.get());
  std::unique_ptr<GKSoundSource> source(prototype.Clone());
  source->SetParam(kSoundState, 1);
  MixWhile(source.get(), 400, [&] {
    for (int i = 0; i < 400; ++i) {
      source->SetParam(kSoundVolume, static_cast<float>(i % 10) / 10.0f);
      source->SetParam(kSoundPan, static_cast<float>(i % 5) / 5.0f - 0.5f);
      source->SetParam(kSoundPitch, 1.0f + static_cast<float>(i % 3) / 4.0f);
      if (i % 50 == 10) source->SetParam(kSoundFadeOut, 0.01f);
      if (i % 50 == 20) source->SetParam(kSoundState, 1);
      if (i % 50 == 30) source->SetParam(kSoundFadeIn, 0.01f);
      if (i % 50 == 40) source->SetParam(kSoundState, -1);
      if (i % 50 == 45) source->SetParam(kSoundState, 0);
      if (i % 50 == 46) source->SetParam(kSoundState, 1);
      source->GetParam(kSoundProgress);
    }
  });
  // A stop after the mixing ends is a stop at frame 0.
  source->SetParam(kSoundState, 0);
  EXPECT_EQ(static_cast<GKStaticSoundSource*>(source.get())->Position(), 0u);
  EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
}

TEST_F(SourceThreads, AStreamStoppedWhileItMixesRewindsOnTheAudioThread) {
  AddFile("s.ogg", soundtest::Ogg(30000, 2));
  auto d = Definition("s.ogg", kSoundStream | kSoundLoop);
  GKOggVorbisSoundSource prototype(d.get());
  std::unique_ptr<GKSoundSource> source(prototype.Clone());
  source->SetParam(kSoundState, 1);
  MixWhile(source.get(), 300, [&] {
    for (int i = 0; i < 300; ++i) {
      source->SetParam(kSoundVolume, static_cast<float>(i % 4) / 4.0f);
      if (i % 40 == 5) source->SetParam(kSoundState, 0);
      if (i % 40 == 6) source->SetParam(kSoundState, 1);
      if (i % 40 == 20) source->SetParam(kSoundState, -1);
      if (i % 40 == 25) source->SetParam(kSoundState, 1);
      if (i % 40 == 30) source->SetParam(kSoundFadeOut, 0.001f);
      source->GetParam(kSoundProgress);
    }
  });
  // Stopped and played again, the stream starts from its first frame.
  source->SetParam(kSoundState, 0);
  source->SetParam(kSoundState, 1);
  source->SetParam(kSoundVolume, 1);
  std::vector<float> first(2 * 64);
  ASSERT_EQ(source->Mix(nullptr, first.data(), 2, 6, kMixOverwrite, 0, 64, 1.0f), 64);
  GKOggVorbisSoundSource fresh(d.get());
  std::unique_ptr<GKSoundSource> reference(fresh.Clone());
  reference->SetParam(kSoundState, 1);
  std::vector<float> expected(2 * 64);
  reference->Mix(nullptr, expected.data(), 2, 6, kMixOverwrite, 0, 64, 1.0f);
  EXPECT_EQ(first, expected);
}

}  // namespace
