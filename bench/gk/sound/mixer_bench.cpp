// The mixer's cost per voice per second of output: one second of 44.1 kHz
// stereo float output mixed through the sound callback in calls of 4096
// frames, with 1, 16 and 64 looping decoded voices, and with one streamed
// music track. Beside it, in the same run, a bare loop over the same
// samples: a zeroed stereo buffer, each voice's samples scaled by its gain
// and added, the sum written out (for the music, vorbisfile's float decode
// feeding that loop). The two alternate pass by pass, each pass timed on the
// thread's CPU clock; reported are the median of ours / bare
// ("time_vs_gain_add") and the thread-CPU microseconds one voice costs per
// second of output ("us_per_voice_second").
#include <benchmark/benchmark.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/driverdescriptor.h"
#include "tests/support/devicelesssounddriver.h"
#include "tools/oggwriter.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 1;
constexpr int32_t kFrames = kRate * kSeconds;
constexpr int32_t kMusicFrames = 5 * kRate;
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

// The sound system on that driver for one benchmark.
class RunningSound {
 public:
  RunningSound() {
    g_supervisor = &m_supervisor;
    m_supervisor.SetSoundDriver(&m_driver, &m_descriptor);
    if (InitSound() != 1) std::abort();
  }
  ~RunningSound() {
    ShutdownSound();
    m_supervisor.SetSoundDriver(nullptr);
    g_supervisor = nullptr;
  }
  RunningSound(const RunningSound&) = delete;
  RunningSound& operator=(const RunningSound&) = delete;

  // Output frames through the callback, as a driver pulls them.
  void Pull(float* out, int32_t frames) {
    for (int32_t done = 0; done < frames;) {
      const int32_t n = m_driver.callback->Mix(out + 2 * done, kSoundSampleFloat, frames - done, 2);
      if (n <= 0) std::abort();
      done += n;
    }
  }

 private:
  Supervisor m_supervisor;
  // The benchmark is the audio thread; the mix is of 32-bit floats.
  kestest::DevicelessSoundDriver m_driver{4};
  DriverDescriptor m_descriptor{"bench", kSoundDriverVersion, 0, kDriverTypeSound, 0, nullptr, nullptr, nullptr};
};

std::string LE16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }

// One second of 16-bit stereo, quiet enough that 64 voices stay under the
// limiter's threshold, so the output is the plain sum.
std::vector<int16_t> VoiceSamples() {
  std::vector<int16_t> s(2 * kFrames);
  for (int32_t i = 0; i < kFrames; ++i) {
    s[2 * i] = static_cast<int16_t>((i * 37) % 801 - 400);
    s[2 * i + 1] = static_cast<int16_t>((i * 53) % 601 - 300);
  }
  return s;
}

std::string WaveOf(const std::vector<int16_t>& samples) {
  std::string data;
  for (int16_t v : samples) data += LE16(static_cast<uint16_t>(v));
  const std::string fmt = "fmt " + LE32(16) + LE16(1) + LE16(2) + LE32(kRate) + LE32(kRate * 4) + LE16(4) + LE16(16);
  const std::string body = "WAVE" + fmt + "data" + LE32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + LE32(static_cast<uint32_t>(body.size())) + body;
}

// The reference's view of the samples: what a decoder makes of 16 bits.
std::vector<float> AsFloat(const std::vector<int16_t>& samples) {
  std::vector<float> f(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) f[i] = static_cast<float>(samples[i]) / 32767.0f;
  return f;
}

// The bare loop: per call, zero a stereo buffer, add each voice's samples
// times its gain, write the sum out.
void BareMix(const std::vector<float>& voice, int voices, float* out, std::vector<float>& staging) {
  const float gain = 1.0f;
  for (int32_t at = 0; at < kFrames; at += 4096) {
    const int32_t n = std::min(4096, kFrames - at);
    std::fill(staging.begin(), staging.begin() + 2 * n, 0.0f);
    for (int v = 0; v < voices; ++v) {
      const float* s = voice.data() + 2 * at;
      for (int32_t i = 0; i < 2 * n; ++i) staging[i] += s[i] * gain;
    }
    std::copy(staging.begin(), staging.begin() + 2 * n, out + 2 * at);
  }
}

void StaticVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const std::vector<int16_t> samples = VoiceSamples();
  const std::string wave = WaveOf(samples);
  const std::vector<float> voice = AsFloat(samples);
  VfsAddMemoryFile("benchvoice.wav", wave.data(), wave.size());
  RunningSound sound;
  AddSoundDefinition("voice", "benchvoice.wav", 0.0f, 1, kSoundLoop, 3000.0f, 0);
  std::vector<SoundHandle> handles;
  for (int v = 0; v < voices; ++v) handles.push_back(PlaySound("voice"));
  std::vector<float> ours(2 * kFrames), bare(2 * kFrames), staging(2 * 4096);

  // The answer first: the mix is the bare sum, sample for sample.
  sound.Pull(ours.data(), kFrames);
  BareMix(voice, voices, bare.data(), staging);
  if (ours != bare) {
    state.SkipWithError("the mix differs from the sum of the voices");
    VfsRemoveFile("benchvoice.wav");
    return;
  }

  std::vector<double> ourTimes, bareTimes;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double t0 = ThreadSeconds();
      sound.Pull(ours.data(), kFrames);
      benchmark::DoNotOptimize(ours.data());
      double t1 = ThreadSeconds();
      ourTimes.push_back(t1 - t0);
      t0 = ThreadSeconds();
      BareMix(voice, voices, bare.data(), staging);
      benchmark::DoNotOptimize(bare.data());
      t1 = ThreadSeconds();
      bareTimes.push_back(t1 - t0);
    }
    state.SetIterationTime(Median(ourTimes));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < ourTimes.size(); ++i) ratios.push_back(ourTimes[i] / bareTimes[i]);
  state.counters["time_vs_gain_add"] = Median(ratios);
  state.counters["us_per_voice_second"] = 1e6 * Median(ourTimes) / kSeconds / voices;
  state.counters["bare_us_per_voice_second"] = 1e6 * Median(bareTimes) / kSeconds / voices;
  handles.clear();
  VfsRemoveFile("benchvoice.wav");
}

const std::string& MusicFile() {
  static const std::string bytes = [] {
    oggwriter::SignalOptions signal;
    signal.frames = kMusicFrames;
    signal.channels = 2;
    oggwriter::EncodeOptions encode;
    encode.quality = 0.4f;
    return oggwriter::SynthesizedOgg(signal, encode);
  }();
  return bytes;
}

// The bare music loop: vorbisfile's float decode, each block scaled by the
// gain into the staging buffer and written out.
void BareMusic(float* out, std::vector<float>& staging) {
  const std::string& bytes = MusicFile();
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  OggVorbis_File vf;
  if (!file || ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) std::abort();
  const float gain = 1.0f;
  float** pcm;
  int link;
  int32_t at = 0;
  for (long n; at < kMusicFrames && (n = ov_read_float(&vf, &pcm, std::min(4096, kMusicFrames - at), &link)) > 0;) {
    for (long i = 0; i < n; ++i) {
      staging[2 * i] = pcm[0][i] * gain;
      staging[2 * i + 1] = pcm[1][i] * gain;
    }
    std::copy(staging.begin(), staging.begin() + 2 * n, out + 2 * at);
    at += static_cast<int32_t>(n);
  }
  ov_clear(&vf);
  std::fill(out + 2 * at, out + 2 * kMusicFrames, 0.0f);
}

void PlayTrack() {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  StopMusic();
  PlayMusic("benchmusic.ogg", 1.0f);
}

void StreamedMusic(benchmark::State& state) {
  const std::string& bytes = MusicFile();
  VfsAddMemoryFile("benchmusic.ogg", bytes.data(), bytes.size());
  RunningSound sound;
  std::vector<float> ours(2 * kMusicFrames), bare(2 * kMusicFrames), staging(2 * 4096);

  // The answer first: the music is the decoded track. The stream's fade-in
  // and its own gain may round the last bit, no more.
  PlayTrack();
  sound.Pull(ours.data(), kMusicFrames);
  BareMusic(bare.data(), staging);
  float worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(ours[i] - bare[i]));
  if (!(worst <= 1e-6f)) {
    state.SkipWithError("the mixed music differs from vorbisfile's decode");
    VfsRemoveFile("benchmusic.ogg");
    return;
  }

  std::vector<double> ourTimes, bareTimes;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      PlayTrack();
      double t0 = ThreadSeconds();
      sound.Pull(ours.data(), kMusicFrames);
      benchmark::DoNotOptimize(ours.data());
      double t1 = ThreadSeconds();
      ourTimes.push_back(t1 - t0);
      t0 = ThreadSeconds();
      BareMusic(bare.data(), staging);
      benchmark::DoNotOptimize(bare.data());
      t1 = ThreadSeconds();
      bareTimes.push_back(t1 - t0);
    }
    state.SetIterationTime(Median(ourTimes));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < ourTimes.size(); ++i) ratios.push_back(ourTimes[i] / bareTimes[i]);
  const double seconds = static_cast<double>(kMusicFrames) / kRate;
  state.counters["time_vs_gain_add"] = Median(ratios);
  state.counters["us_per_voice_second"] = 1e6 * Median(ourTimes) / seconds;
  state.counters["bare_us_per_voice_second"] = 1e6 * Median(bareTimes) / seconds;
  {
    std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
    StopMusic();
  }
  VfsRemoveFile("benchmusic.ogg");
}

BENCHMARK(StaticVoices)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedMusic)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
