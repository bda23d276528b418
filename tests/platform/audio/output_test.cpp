// The audio output on the stepped clock: what AdvanceAudio takes from the
// supplier, what the capture, null and ALSA back ends do with it, the WAVE
// dump and the choice of back end.
#include "platform/audio/output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "audiofixture.h"
#include "platform/audio/backend.h"
#include "platform/files.h"
#include "tests/support/rampcallback.h"
#include "tests/support/tempdir.h"

namespace {

using audiotest::AudioOutputFixture;
using kestest::RampCallback;
using plat::AudioSample;

plat::AudioOutputFormat Format(AudioSample sample, uint32_t period, uint32_t channels = 2, uint32_t rate = 44100) {
  plat::AudioOutputFormat f;
  f.sample = sample;
  f.channels = channels;
  f.rate = rate;
  f.periodFrames = period;
  return f;
}

// A supplier that asks the callback once, as a stand-in that had only what
// the callback gave would.
plat::AudioSupplier From(RampCallback& ramp, const plat::AudioOutputFormat& f) {
  return [&ramp, f](void* destination, uint32_t frames) {
    const int32_t format = f.sample == AudioSample::kS16 ? 3 : 6;
    return static_cast<uint32_t>(ramp.Mix(destination, format, static_cast<int32_t>(frames), static_cast<int32_t>(f.channels)));
  };
}

// The bytes of frames [first, first + count) of the ramp, written here
// sample by sample in little-endian order, with zeros from frame `silentFrom`
// on (counted from first).
std::vector<uint8_t> Expected(AudioSample sample, uint32_t channels, uint64_t count, uint64_t silentFrom = ~0ull) {
  std::vector<uint8_t> out;
  for (uint64_t k = 0; k < count; ++k) {
    for (uint32_t c = 0; c < channels; ++c) {
      int32_t v = 0;
      if (k < silentFrom) v = c == 0 ? RampCallback::Sample16(k) : c == 1 ? -RampCallback::Sample16(k) : 0;
      if (sample == AudioSample::kS16) {
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
      } else {
        const float f = static_cast<float>(v) / 32768.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
      }
    }
  }
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SteppedOutput : public AudioOutputFixture {
 protected:
  void SetUp() override { plat::SetAudioClock(plat::AudioClock::kStepped); }
};

struct TakeCase {
  AudioSample sample;
  uint32_t period;
  uint64_t supplies;        // frames the callback has in all
  uint64_t silentFrom;      // first frame recorded as silence
  uint64_t underruns;
};

TEST_F(SteppedOutput, AdvanceTakesExactlyTheFramesAskedAndCaptureKeepsThemBitExact) {
  const TakeCase cases[] = {
      {AudioSample::kFloat32, 1024, ~0ull, ~0ull, 0}, {AudioSample::kS16, 1024, ~0ull, ~0ull, 0},
      {AudioSample::kFloat32, 441, ~0ull, ~0ull, 0},  {AudioSample::kS16, 441, ~0ull, ~0ull, 0},
      // A supplier short of frames: the rest is recorded as zeros, one underrun.
      {AudioSample::kFloat32, 1024, 1000, 1000, 1},   {AudioSample::kS16, 441, 1000, 1000, 1},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sample == AudioSample::kS16 ? "s16" : "f32") << " period " << c.period
                                    << " supplies " << c.supplies);
    Select("capture");
    RampCallback ramp(c.supplies);
    const auto format = Format(c.sample, c.period);
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    EXPECT_EQ(plat::AudioOutputBackend(), "capture");
    EXPECT_EQ(plat::GetAudioOutputStats().frames, 0u);  // nothing moves by itself
    ASSERT_TRUE(plat::AdvanceAudio(1024));
    const plat::AudioOutputStats stats = plat::GetAudioOutputStats();
    EXPECT_EQ(stats.frames, 1024u);
    EXPECT_EQ(stats.periods, (1024u + c.period - 1) / c.period);
    EXPECT_EQ(stats.underruns, c.underruns);
    EXPECT_EQ(ramp.FramesWritten(), std::min<uint64_t>(1024, c.supplies));
    EXPECT_EQ(plat::CapturedAudio(), Expected(c.sample, 2, 1024, c.silentFrom));
    plat::CloseAudioOutput();
    EXPECT_FALSE(plat::IsAudioOutputOpen());
    EXPECT_EQ(plat::CapturedAudio().size(), 1024u * format.BytesPerFrame());  // readable after close
  }
}

// The record grows by chunks, the audio pump never copying what it holds;
// what it gives back is every frame in order across the chunks' seams.
TEST_F(SteppedOutput, ALongCaptureKeepsEveryFrameAcrossTheRecordsChunks) {
  Select("capture");
  RampCallback ramp;
  const auto format = Format(AudioSample::kFloat32, 441);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  const uint64_t frames = 3 * plat::audio::CaptureRecord::kChunkBytes / format.BytesPerFrame() + 12345;
  ASSERT_TRUE(plat::AdvanceAudio(frames));
  EXPECT_EQ(plat::CapturedAudio(), Expected(AudioSample::kFloat32, 2, frames, ~0ull));
  plat::CloseAudioOutput();
}

TEST_F(SteppedOutput, OneEndpointAtATimeAndOnlyFormatsItCanPlay) {
  Select("capture");
  RampCallback ramp;
  const auto format = Format(AudioSample::kS16, 256, 1);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  EXPECT_FALSE(plat::OpenAudioOutput(format, From(ramp, format)));
  EXPECT_FALSE(plat::AwaitAudioPump(0));  // there is no pump on the stepped clock
  ASSERT_TRUE(plat::AdvanceAudio(300));
  EXPECT_EQ(plat::CapturedAudio(), Expected(AudioSample::kS16, 1, 300));  // mono: the first channel only
  plat::CloseAudioOutput();
  EXPECT_FALSE(plat::AdvanceAudio(1));

  const plat::AudioOutputFormat refused[] = {Format(AudioSample::kS16, 256, 0), Format(AudioSample::kS16, 256, 9),
                                             Format(AudioSample::kFloat32, 256, 2, 4000),
                                             Format(AudioSample::kFloat32, 8, 2), Format(AudioSample::kFloat32, 1 << 20, 2)};
  for (const auto& f : refused) EXPECT_FALSE(plat::OpenAudioOutput(f, From(ramp, f)));
  EXPECT_NE(m_log.Text().find("open already"), std::string::npos);
}

// A simple reader of the dump, apart from the writer: the format fields and
// the bytes of the "data" chunk.
struct WaveFile {
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0, riffSize = 0;
  std::vector<uint8_t> data;
};

bool ParseWave(const std::vector<uint8_t>& bytes, WaveFile* out) {
  auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  out->riffSize = u32(4);
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    if (at + 8 + size > bytes.size()) return false;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
      out->tag = u16(at + 8);
      out->channels = u16(at + 10);
      out->rate = u32(at + 12);
      out->bits = u16(at + 22);
      haveFormat = true;
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      out->data.assign(bytes.begin() + static_cast<long>(at + 8), bytes.begin() + static_cast<long>(at + 8 + size));
      return haveFormat;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

TEST_F(SteppedOutput, TheDumpGrowsAsPartAndIsRenamedWhenComplete) {
  kestest::TempDir dir;
  for (AudioSample sample : {AudioSample::kS16, AudioSample::kFloat32}) {
    const std::string name = dir.path() + (sample == AudioSample::kS16 ? "/s16.wav" : "/f32.wav");
    // An earlier file of the name stays whole until the new one is complete.
    { std::ofstream(name) << "earlier"; }
    Select("capture", "default", name);
    RampCallback ramp;
    const auto format = Format(sample, 512);
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    ASSERT_TRUE(plat::AdvanceAudio(1500));
    // Written and flushed as it goes: the frames are in the .part file now.
    const std::vector<uint8_t> partial = ReadFile(name + ".part");
    EXPECT_GE(partial.size(), 1500u * format.BytesPerFrame() + 44);
    EXPECT_EQ(ReadFile(name), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    plat::CloseAudioOutput();

    EXPECT_FALSE(plat::FileExists(name + ".part"));
    const std::vector<uint8_t> bytes = ReadFile(name);
    WaveFile wave;
    ASSERT_TRUE(ParseWave(bytes, &wave));
    EXPECT_EQ(wave.riffSize, bytes.size() - 8);
    EXPECT_EQ(wave.tag, sample == AudioSample::kS16 ? 1 : 3);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100u);
    EXPECT_EQ(wave.bits, sample == AudioSample::kS16 ? 16 : 32);
    EXPECT_EQ(wave.data, Expected(sample, 2, 1500));
    EXPECT_EQ(wave.data, plat::CapturedAudio());
  }
}

// The output opens again at every start of a sound plug-in (a driver
// switch among them): the dump goes on in the same file, so it holds the
// whole run, each open's frames in the file's format (the first open's).
TEST_F(SteppedOutput, TheDumpHoldsEveryOpenOfTheRun) {
  kestest::TempDir dir;
  const std::string name = dir.file("run.wav");
  Select("capture", "default", name);
  auto play = [&](const plat::AudioOutputFormat& format, uint32_t frames) {
    RampCallback ramp;
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    ASSERT_TRUE(plat::AdvanceAudio(frames));
    plat::CloseAudioOutput();
  };
  auto data = [&] {
    WaveFile wave;
    EXPECT_TRUE(ParseWave(ReadFile(name), &wave));
    EXPECT_EQ(wave.tag, 3);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100u);
    return wave.data;
  };
  // Each close leaves a finished file of everything so far.
  play(Format(AudioSample::kFloat32, 512), 1000);
  std::vector<uint8_t> expected = Expected(AudioSample::kFloat32, 2, 1000);
  EXPECT_EQ(data(), expected);
  // 16-bit frames of the ramp are exact in float.
  play(Format(AudioSample::kS16, 512), 700);
  const std::vector<uint8_t> second = Expected(AudioSample::kFloat32, 2, 700);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(data(), expected);
  // One channel is heard on both.
  play(Format(AudioSample::kFloat32, 512, 1), 300);
  std::vector<uint8_t> mono;
  const std::vector<uint8_t> left = Expected(AudioSample::kFloat32, 1, 300);
  for (size_t at = 0; at < left.size(); at += 4)
    for (int side = 0; side < 2; ++side)
      mono.insert(mono.end(), left.begin() + static_cast<long>(at), left.begin() + static_cast<long>(at) + 4);
  expected.insert(expected.end(), mono.begin(), mono.end());
  EXPECT_EQ(data(), expected);
  // Another rate is taken to the file's: 4800 frames at 48 kHz are 4410.
  play(Format(AudioSample::kFloat32, 480, 2, 48000), 4800);
  const std::vector<uint8_t> all = data();
  ASSERT_EQ(all.size() / 8, 2000u + 4410u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), all.begin()));
  EXPECT_FALSE(plat::FileExists(name + ".part"));

  // A dump taken away between two opens is begun again.
  ASSERT_EQ(std::remove(name.c_str()), 0);
  play(Format(AudioSample::kS16, 512), 100);
  WaveFile wave;
  ASSERT_TRUE(ParseWave(ReadFile(name), &wave));
  EXPECT_EQ(wave.tag, 1);
  EXPECT_EQ(wave.data, Expected(AudioSample::kS16, 2, 100));
}

// The dump's name, or its part file's, may be something else in a shared
// folder: a link, a pipe, a device. Nothing is written through a link and
// nothing but a regular file is replaced; the run is captured, the dump
// refused with one line.
TEST_F(SteppedOutput, TheDumpNeitherFollowsALinkNorReplacesWhatIsNotARegularFile) {
  kestest::TempDir dir;
  const std::string victim = dir.file("victim.txt");
  dir.write("victim.txt", "precious data\n");
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> plant;
    bool atPart;  // planted at the part file's name, else at the name
  } cases[] = {
      {"a link at the part file",
       [&](const std::string& n) { ASSERT_EQ(symlink(victim.c_str(), (n + ".part").c_str()), 0); }, true},
      {"a link as the name", [&](const std::string& n) { ASSERT_EQ(symlink(victim.c_str(), n.c_str()), 0); }, false},
      {"a pipe as the name", [&](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }, false},
      {"a pipe at the part file", [&](const std::string& n) { ASSERT_EQ(mkfifo((n + ".part").c_str(), 0600), 0); },
       true},
      {"a device as the name", [&](const std::string& n) { mknod(n.c_str(), S_IFCHR | 0600, makedev(1, 3)); }, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file("x" + std::to_string(index++) + ".wav");
    const std::string planted = c.atPart ? name + ".part" : name;
    c.plant(name);
    struct stat before {};
    if (lstat(planted.c_str(), &before) != 0) continue;  // no device without the right to make one
    audiotest::AudioLogLines log;
    Select("capture", "default", name);
    RampCallback ramp;
    const auto format = Format(AudioSample::kFloat32, 256);
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    ASSERT_TRUE(plat::AdvanceAudio(512));
    plat::CloseAudioOutput();
    EXPECT_EQ(plat::CapturedAudio(), Expected(AudioSample::kFloat32, 2, 512));
    struct stat after {};
    ASSERT_EQ(lstat(planted.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::vector<uint8_t> kept = ReadFile(victim);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious data\n");
    ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_NE(log.Lines()[0].find(planted), std::string::npos) << log.Text();
  }
}

// A part file a crash left behind is no obstacle: the next run begins it
// afresh.
TEST_F(SteppedOutput, APartFileLeftBehindIsBegunAfresh) {
  kestest::TempDir dir;
  const std::string name = dir.file("left.wav");
  dir.write("left.wav.part", "RIFF and what a crash left");
  Select("capture", "default", name);
  RampCallback ramp;
  const auto format = Format(AudioSample::kS16, 256);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  ASSERT_TRUE(plat::AdvanceAudio(300));
  plat::CloseAudioOutput();
  WaveFile wave;
  ASSERT_TRUE(ParseWave(ReadFile(name), &wave));
  EXPECT_EQ(wave.data, Expected(AudioSample::kS16, 2, 300));
}

TEST_F(SteppedOutput, ADumpThatCannotBeWrittenIsLoggedAndCaptureGoesOn) {
  Select("capture", "default", "/nonexistent-folder/run.wav");
  RampCallback ramp;
  const auto format = Format(AudioSample::kFloat32, 256);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  ASSERT_TRUE(plat::AdvanceAudio(256));
  EXPECT_EQ(plat::CapturedAudio(), Expected(AudioSample::kFloat32, 2, 256));
  EXPECT_NE(m_log.Text().find("/nonexistent-folder/run.wav.part"), std::string::npos);
}

// Periods the sound leaves short are dropouts: counted, the start of each
// run of them logged (the first ten of an open), and a summary at the close.
TEST_F(SteppedOutput, UnderrunsAreCountedAndLoggedWhereTheyStart) {
  Select("null");
  const auto format = Format(AudioSample::kS16, 4410);
  // Which periods the sound has nothing for.
  std::vector<bool> empty = {false, true, true, false, true, false};
  size_t period = 0;
  auto supplier = [&](void*, uint32_t frames) { return empty[period++ % empty.size()] ? 0u : frames; };
  ASSERT_TRUE(plat::OpenAudioOutput(format, supplier));
  ASSERT_TRUE(plat::AdvanceAudio(6 * 4410));
  EXPECT_EQ(plat::GetAudioOutputStats().underruns, 3u);
  plat::CloseAudioOutput();
  EXPECT_EQ(m_log.Lines(),
            (std::vector<std::string>{
                "audio output: underrun at 0.10 s: the sound had 0 of 4410 frames; the rest plays as silence\n",
                "audio output: underrun at 0.40 s: the sound had 0 of 4410 frames; the rest plays as silence\n",
                "audio output: 3 underruns in 6 periods, 0.30 s of silence in all\n"}));

  // Many runs: ten are told, then that more are only counted.
  audiotest::AudioLogLines log;
  empty = {true, false};
  period = 0;
  ASSERT_TRUE(plat::OpenAudioOutput(format, supplier));
  ASSERT_TRUE(plat::AdvanceAudio(50 * 4410));
  plat::CloseAudioOutput();
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 12u) << log.Text();
  EXPECT_EQ(lines[9].rfind("audio output: underrun at 1.80 s", 0), 0u) << lines[9];
  EXPECT_EQ(lines[10], "audio output: more underruns; they are counted only\n");
  EXPECT_EQ(lines[11], "audio output: 25 underruns in 50 periods, 2.50 s of silence in all\n");

  // A sound that keeps up logs nothing.
  audiotest::AudioLogLines quiet;
  empty = {false};
  ASSERT_TRUE(plat::OpenAudioOutput(format, supplier));
  ASSERT_TRUE(plat::AdvanceAudio(3 * 4410));
  plat::CloseAudioOutput();
  EXPECT_EQ(quiet.Lines().size(), 0u) << quiet.Text();
}

TEST_F(SteppedOutput, TheNullDeviceTakesTheFramesAndKeepsNothing) {
  Select("null");
  RampCallback ramp;
  const auto format = Format(AudioSample::kS16, 256);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  EXPECT_EQ(plat::AudioOutputBackend(), "null");
  ASSERT_TRUE(plat::AdvanceAudio(1000));
  EXPECT_EQ(ramp.FramesWritten(), 1000u);
  EXPECT_EQ(plat::GetAudioOutputStats().frames, 1000u);
  EXPECT_TRUE(plat::CapturedAudio().empty());
  EXPECT_EQ(m_log.Lines().size(), 0u);
}

TEST_F(SteppedOutput, TheEnvironmentChoosesTheOutputAndAnUnknownChoiceCountsAsAuto) {
  ::setenv("KES_AUDIO", "Capture", 1);
  ::setenv("KES_AUDIO_DEVICE", "hw:7", 1);
  ::setenv("KES_AUDIO_DUMP", "mix.wav", 1);
  plat::AudioSelection s = plat::CurrentAudioSelection();
  EXPECT_EQ(s.driver, "Capture");
  EXPECT_EQ(s.device, "hw:7");
  EXPECT_EQ(s.dump, "mix.wav");
  ::unsetenv("KES_AUDIO_DUMP");
  RampCallback ramp;
  const auto format = Format(AudioSample::kS16, 256);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  EXPECT_EQ(plat::AudioOutputBackend(), "capture");  // read without regard to case
  plat::CloseAudioOutput();

  // An unknown value is auto: ALSA's PCM is tried, and without it the null
  // device is used; both are logged.
  ::setenv("KES_AUDIO", "speakers", 1);
  ::setenv("KES_AUDIO_DEVICE", "kes_no_such_pcm", 1);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  EXPECT_EQ(plat::AudioOutputBackend(), "null");
  const auto lines = m_log.Lines();
  ASSERT_EQ(lines.size(), 2u) << m_log.Text();
  EXPECT_NE(lines[0].find("speakers"), std::string::npos);
  EXPECT_NE(lines[1].find("kes_no_such_pcm"), std::string::npos);
  ::unsetenv("KES_AUDIO");
  ::unsetenv("KES_AUDIO_DEVICE");
  EXPECT_EQ(plat::CurrentAudioSelection().driver, "auto");
  EXPECT_EQ(plat::CurrentAudioSelection().device, "default");
}

TEST_F(SteppedOutput, AutoWithoutAnOpenablePcmUsesNullAndLogsOneLine) {
  // Without a sound card ALSA's default PCM does not open either; a named
  // PCM that does not exist stands for it wherever the test runs.
  std::vector<std::string> devices = {"kes_no_such_pcm"};
  if (!plat::IsDirectory("/dev/snd")) devices.push_back("default");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    audiotest::AudioLogLines log;
    Select("auto", device);
    RampCallback ramp;
    const auto format = Format(AudioSample::kFloat32, 256);
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    EXPECT_EQ(plat::AudioOutputBackend(), "null");
    ASSERT_TRUE(plat::AdvanceAudio(512));
    EXPECT_EQ(ramp.FramesWritten(), 512u);
    ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_NE(log.Lines()[0].find("null"), std::string::npos);
    plat::CloseAudioOutput();
  }
}

TEST_F(SteppedOutput, FramesWrittenToAlsasFilePcmReadBackByteIdentical) {
  kestest::TempDir dir;
  for (AudioSample sample : {AudioSample::kS16, AudioSample::kFloat32}) {
    SCOPED_TRACE(sample == AudioSample::kS16 ? "s16" : "f32");
    const std::string path = dir.path() + "/pcm.raw";
    Select("alsa", "file:'" + path + "',raw");
    RampCallback ramp;
    const auto format = Format(sample, 1024);
    ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
    ASSERT_EQ(plat::AudioOutputBackend(), "alsa") << m_log.Text();
    ASSERT_TRUE(plat::AdvanceAudio(5000));
    plat::CloseAudioOutput();
    EXPECT_EQ(ReadFile(path), Expected(sample, 2, 5000));
  }
}

TEST_F(SteppedOutput, AnAlsaDeviceThatFailsDuringTheRunLosesTheSoundAndTheGameGoesOn) {
  // ALSA's file PCM writing into a full device fails on its first write.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Select("alsa", "file:'/dev/full',raw");
  RampCallback ramp;
  const auto format = Format(AudioSample::kS16, 1024);
  ASSERT_TRUE(plat::OpenAudioOutput(format, From(ramp, format)));
  ASSERT_EQ(plat::AudioOutputBackend(), "alsa");
  ASSERT_TRUE(plat::AdvanceAudio(8192));
  EXPECT_EQ(plat::AudioOutputBackend(), "null");
  EXPECT_TRUE(plat::IsAudioDeviceLost());
  EXPECT_EQ(ramp.FramesWritten(), 8192u);  // the game goes on
  EXPECT_NE(m_log.Text().find("ALSA output on \"file:'/dev/full',raw\" lost ("), std::string::npos) << m_log.Text();
  plat::CloseAudioOutput();
  EXPECT_FALSE(plat::IsAudioDeviceLost());
}

}  // namespace
