/*
 * Looks a definition's file up in one map and decodes it through LoadSample only on a miss. Hit or
 * miss, the definition leaves with the entry's frame count, and a rate of 0 is replaced by the
 * file's. The views handed out point into the map's vectors, so they dangle once FreeSampleCache
 * runs.
 */
#include "gk/sound/samplecache.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gk/sound/sampledecode.h"
#include "gk/sound/sounddefinition.h"
#include "platform/cnames.h"

namespace {

struct CacheEntry {
  std::vector<float> samples;  // empty when the file failed
  uint64_t frames = 0;
  float rate = 0.0f;
  int32_t channels = 1;
};

// The keys are the cache's own copies: the definitions that named the files
// are freed before the cache.
using SampleCache = std::map<std::string, CacheEntry, plat::CNoCaseLess>;

std::unique_ptr<SampleCache>& TheCache() {
  static std::unique_ptr<SampleCache> cache;
  return cache;
}

CachedSample ViewOf(const CacheEntry& entry) {
  return {entry.samples.empty() ? nullptr : entry.samples.data(), entry.frames, entry.rate, entry.channels};
}

}  // namespace

CachedSample GetCachedSampleEntry(SoundDefinition* definition) {
  if (!definition || !definition->File()) return {};
  std::unique_ptr<SampleCache>& cache = TheCache();
  if (!cache) cache = std::make_unique<SampleCache>();
  auto found = cache->find(definition->File());
  if (found != cache->end()) {
    const CacheEntry& entry = found->second;
    if (definition->Rate() == 0.0f) definition->SetRate(entry.rate);
    definition->SetFrames(entry.frames);
    definition->SetFlag(kSoundStereo, entry.channels == 2);
    return ViewOf(entry);
  }
  // Decoded with the rate at 0, so that the entry records the file's own.
  const float rate = definition->Rate();
  definition->SetRate(0.0f);
  DecodedSample decoded = LoadSample(definition);
  CacheEntry entry;
  entry.samples = std::move(decoded.samples);
  entry.frames = entry.samples.empty() ? 0 : decoded.frames;
  entry.rate = definition->Rate();
  // A raw file carries no format, so this is the first definition's own flag, and a hit passes it
  // on to later ones.
  entry.channels = definition->Has(kSoundStereo) ? 2 : 1;
  // A definition at 22050 naming a 44100 Hz file gets its 22050 back, while the entry keeps 44100.
  if (rate != 0.0f) definition->SetRate(rate);
  definition->SetFrames(entry.frames);
  // Map nodes never move, so views given out earlier survive this insertion.
  auto inserted = cache->emplace(definition->File(), std::move(entry));
  return ViewOf(inserted.first->second);
}

const float* GetCachedSample(SoundDefinition* definition) { return GetCachedSampleEntry(definition).samples; }

void FreeSampleCache() { TheCache().reset(); }

size_t SampleCacheCount() {
  const std::unique_ptr<SampleCache>& cache = TheCache();
  return cache ? cache->size() : 0;
}
