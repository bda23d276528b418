// The sample cache: one decoded array per file name, letter case aside,
// shared by every definition that names the file.
#include "gk/sound/samplecache.h"

#include <gtest/gtest.h>

#include "tests/gk/sound/soundfixture.h"
#include "tests/support/namedlocale.h"
#include "tests/support/wavewriter.h"

namespace {

using kestest::PcmWave;
using kestest::S16;
using soundtest::Definition;

// Each test writes small wave files, builds definitions that name them and looks them up through
// GetCachedSampleEntry or GetCachedSample. Equal sample pointers are the proof that two lookups
// share one decode, and SampleCacheCount shows that no second entry was made beside it. The
// expected counts of 1 hold only if a test begins with an empty cache.
class SampleCacheTest : public soundtest::SoundTest {};

TEST_F(SampleCacheTest, NamesDifferingInCaseShareOneArray) {
  // Six 16-bit values over two channels make the 3 frames expected below.
  AddFile("sfx/beep.wav", PcmWave({1, 2, 22050, 16}, S16({1, 2, 3, 4, 5, 6})));
  auto first = Definition("sfx/Beep.WAV");
  auto second = Definition("SFX/beep.wav", 0, 30000);
  const CachedSample a = GetCachedSampleEntry(first.get());
  const CachedSample b = GetCachedSampleEntry(second.get());
  ASSERT_NE(a.samples, nullptr);
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_EQ(SampleCacheCount(), 1u);
  EXPECT_EQ(a.frames, 3u);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.rate, 22050.0f);
  // The hit gives the second definition the entry's length and channels and
  // keeps the rate it names.
  EXPECT_EQ(second->Frames(), 3u);
  EXPECT_TRUE(second->Has(kSoundStereo));
  EXPECT_EQ(second->Rate(), 30000.0f);
  EXPECT_EQ(first->Rate(), 22050.0f);
}

TEST_F(SampleCacheTest, TheEntryKeepsTheFilesRateWhateverTheDefinitionSays) {
  AddFile("a.wav", PcmWave({1, 1, 11025, 16}, S16({7})));
  auto named = Definition("a.wav", 0, 44100);
  EXPECT_EQ(GetCachedSampleEntry(named.get()).rate, 11025.0f);
  EXPECT_EQ(named->Rate(), 44100.0f);
  // This lookup hits the entry the 44100 definition made, so getting 11025 shows that the
  // definition's own rate never reached the entry.
  auto unnamed = Definition("A.wav");
  GetCachedSample(unnamed.get());
  EXPECT_EQ(unnamed->Rate(), 11025.0f);
}

TEST_F(SampleCacheTest, AFailedFileIsCachedWithoutSamples) {
  auto d = Definition("missing.wav");
  EXPECT_EQ(GetCachedSample(d.get()), nullptr);
  // The failure must itself be an entry: a second try at the file would log its line again.
  EXPECT_EQ(GetCachedSample(d.get()), nullptr);
  EXPECT_EQ(SampleCacheCount(), 1u);
  // Decoded once: one report.
  EXPECT_EQ(log.text, "load_sample: Couldn't open missing.wav (test sound)\n");
}

TEST_F(SampleCacheTest, TheCacheOutlivesTheDefinitionsThatFilledIt) {
  AddFile("k.wav", PcmWave({1, 1, 8000, 16}, S16({32767})));
  const float* samples = nullptr;
  {
    // The definition dies with this block, so the array has to belong to the cache.
    auto d = Definition("k.wav");
    samples = GetCachedSample(d.get());
  }
  auto again = Definition("K.WAV");
  EXPECT_EQ(GetCachedSample(again.get()), samples);
  // Full scale, 32767 / 32767, read before FreeSampleCache ends the array's life.
  EXPECT_EQ(samples[0], 1.0f);
  FreeSampleCache();
  EXPECT_EQ(SampleCacheCount(), 0u);
}

// Under a locale whose case table keeps "I" and "i" apart too.
TEST_F(SampleCacheTest, NamesDifferingInTheCaseOfTheirIShareOneArrayWhateverTheLocale) {
  kestest::ProcessLocale restore;
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  AddFile("sfx/hit_i.wav", PcmWave({1, 1, 22050, 16}, S16({1, 2, 3})));
  const float* first = nullptr;
  for (const char* name : {"sfx/hit_i.wav", "SFX/HIT_I.WAV", "sfx/Hit_I.wav", "SFX/hit_i.WAV", "Sfx/HIT_i.wav"}) {
    auto definition = Definition(name);
    const float* samples = GetCachedSample(definition.get());
    ASSERT_NE(samples, nullptr) << name;
    // The first spelling sets the pointer that the other four must match.
    if (!first) first = samples;
    EXPECT_EQ(samples, first) << name;
  }
  EXPECT_EQ(SampleCacheCount(), 1u);
}

}  // namespace
