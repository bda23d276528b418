#pragma once
// The decoded samples of every sound that is not streamed, decoded once per
// file name (letter case aside) and shared by every definition and instance
// naming that file. Entries live until FreeSampleCache, after the sound
// system has shut down; a file that failed to decode is cached without
// samples. Used on the game thread only.
#include <cstddef>
#include <cstdint>

class SoundDefinition;

// A cache entry as the sources see it: interleaved floats in -1..1 (null
// when the file failed), frames, the file's rate (0 when it has none) and
// channels (1 or 2). The array belongs to the cache.
struct CachedSample {
  const float* samples = nullptr;
  uint64_t frames = 0;
  float rate = 0.0f;
  int32_t channels = 1;
};

// The definition's entry, decoding its file on first use. Also sets the
// definition's frames, its rate when that is 0, and its stereo flag.
CachedSample GetCachedSampleEntry(SoundDefinition* definition);
// Its samples alone; null when the file failed.
const float* GetCachedSample(SoundDefinition* definition);
// Frees every decoded array and the cache; called at exit after the sound
// system has shut down.
void FreeSampleCache();
// The number of cached files.
size_t SampleCacheCount();
