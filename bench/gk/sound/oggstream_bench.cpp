// One 44.1 kHz stereo Ogg Vorbis stream played through the streamed
// source's mix in calls of 4096 frames, beside a bare vorbisfile
// ov_read_float loop over the same file, the two alternating pass by pass
// and each pass timed on the thread's CPU clock. Reports the median of
// ours / bare ("time_vs_ov_read_float") and the median share of one core a
// playing stream takes ("core_percent", the goal is at most 1). Opening a
// file, its headers checked (one link, or a chain of three), beside
// vorbisfile's ov_open_callbacks alone on the same bytes, with the seek back
// to the first frame a chain needs ("time_vs_ov_open").
#include <benchmark/benchmark.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/sound/oggfile.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sounddefinition.h"
#include "gk/vfs.h"
#include "tools/oggwriter.h"

namespace {

constexpr int64_t kFrames = 10 * 44100;  // ten seconds
constexpr int32_t kBlock = 4096;
constexpr int kRounds = 15;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A tone alone compresses to a few dozen kbit/s and decodes cheaply; seeded
// noise under it brings the stream near the bit rate of game music (about
// 128 kbit/s at quality 0.4), whose decoding is what a stream costs.
const std::string& File() {
  static const std::string bytes = [] {
    oggwriter::SignalOptions signal;
    signal.frames = kFrames;
    signal.channels = 2;
    std::vector<float> samples = oggwriter::Synthesize(signal);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (float& s : samples) s = std::clamp(s + noise(random), -1.0f, 1.0f);
    oggwriter::EncodeOptions encode;
    encode.quality = 0.4f;
    return oggwriter::Encode(samples.data(), kFrames, signal.channels, signal.rate, encode);
  }();
  return bytes;
}

// The bare loop: every frame decoded, the samples read once.
std::vector<float> BareDecode(bool keep, double* checksum) {
  std::vector<float> kept;
  const std::string& bytes = File();
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  OggVorbis_File vf;
  if (!file || ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) std::abort();
  float** pcm;
  int link;
  double sum = 0;
  for (long n; (n = ov_read_float(&vf, &pcm, kBlock, &link)) > 0;) {
    for (long i = 0; i < n; ++i) {
      sum += pcm[0][i] + pcm[1][i];
      if (keep) kept.insert(kept.end(), {pcm[0][i], pcm[1][i]});
    }
  }
  ov_clear(&vf);
  *checksum = sum;
  return kept;
}

// One play of the whole stream through the source: the frames it mixed.
int64_t Play(SoundDefinition* definition, std::vector<float>* buffer, std::vector<float>* kept) {
  GKOggVorbisSoundSource prototype(definition);
  std::unique_ptr<GKSoundSource> source(prototype.Clone());
  source->SetParam(kSoundState, 1);
  int64_t frames = 0;
  for (;;) {
    const int32_t got = source->Mix(nullptr, buffer->data(), 2, 6, kMixOverwrite, 0, kBlock, 1.0f);
    if (got <= 0) break;
    if (kept) kept->insert(kept->end(), buffer->begin(), buffer->begin() + 2 * got);
    frames += got;
    if (got < kBlock) break;
  }
  return frames;
}

void StreamedOgg(benchmark::State& state) {
  const std::string& bytes = File();
  VfsAddMemoryFile("bench.ogg", bytes.data(), bytes.size());
  SoundDefinition definition("bench", "bench.ogg");
  definition.SetFlags(kSoundStream);
  std::vector<float> buffer(2 * kBlock);

  // The answer first: the stream plays every frame, as vorbisfile decodes it.
  double checksum = 0;
  const std::vector<float> reference = BareDecode(true, &checksum);
  std::vector<float> played;
  if (Play(&definition, &buffer, &played) != kFrames || played != reference) {
    state.SkipWithError("the streamed frames differ from vorbisfile's");
    return;
  }

  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double t0 = ThreadSeconds();
      benchmark::DoNotOptimize(Play(&definition, &buffer, nullptr));
      double t1 = ThreadSeconds();
      ours.push_back(t1 - t0);
      t0 = ThreadSeconds();
      BareDecode(false, &checksum);
      benchmark::DoNotOptimize(checksum);
      t1 = ThreadSeconds();
      bare.push_back(t1 - t0);
    }
    state.SetIterationTime(Median(ours));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / bare[i]);
  const double audioSeconds = static_cast<double>(kFrames) / 44100.0;
  state.counters["time_vs_ov_read_float"] = Median(ratios);
  state.counters["core_percent"] = 100.0 * Median(ours) / audioSeconds;
  state.counters["file_kbit_per_s"] = static_cast<double>(bytes.size()) * 8 / 1000 / audioSeconds;
  VfsRemoveFile("bench.ogg");
}

BENCHMARK(StreamedOgg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file of the stream benchmark as one link or followed by two more of
// other serial numbers.
const std::string& Chain(int64_t links) {
  static const std::string chain = [] {
    std::string bytes = File();
    for (int32_t serial : {2, 3}) {
      oggwriter::SignalOptions signal;
      signal.frames = kFrames / 4;
      oggwriter::EncodeOptions encode;
      encode.serial = serial;
      encode.quality = 0.4f;
      bytes += oggwriter::SynthesizedOgg(signal, encode);
    }
    return bytes;
  }();
  return links == 1 ? File() : chain;
}

// vorbisfile opening the bytes alone, back at the first frame as a chained
// stream is opened for play: its links' frames.
int64_t BareOpen(const std::string& bytes) {
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  OggVorbis_File vf;
  if (!file || ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) std::abort();
  if (ov_streams(&vf) > 1) ov_pcm_seek(&vf, 0);
  const int64_t frames = ov_pcm_total(&vf, -1);
  ov_clear(&vf);
  return frames;
}

int64_t OurOpen() {
  OggFile ogg;
  return ogg.Open(VfsOpen("open.ogg", "rb", nullptr)) ? ogg.TotalFrames() : -1;
}

void OggOpen(benchmark::State& state) {
  const std::string& bytes = Chain(state.range(0));
  VfsAddMemoryFile("open.ogg", bytes.data(), bytes.size());
  // The answer first: the checked open takes the file, as long as it is.
  const int64_t frames = BareOpen(bytes);
  if (OurOpen() != frames || frames <= 0) {
    state.SkipWithError("the checked open differs from vorbisfile's");
    VfsRemoveFile("open.ogg");
    return;
  }
  constexpr int kOpens = 50;
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double t0 = ThreadSeconds();
      for (int i = 0; i < kOpens; ++i) benchmark::DoNotOptimize(OurOpen());
      double t1 = ThreadSeconds();
      ours.push_back(t1 - t0);
      t0 = ThreadSeconds();
      for (int i = 0; i < kOpens; ++i) benchmark::DoNotOptimize(BareOpen(bytes));
      t1 = ThreadSeconds();
      bare.push_back(t1 - t0);
    }
    state.SetIterationTime(Median(ours) / kOpens);
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / bare[i]);
  state.counters["time_vs_ov_open"] = Median(ratios);
  VfsRemoveFile("open.ogg");
}

BENCHMARK(OggOpen)->Arg(1)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
