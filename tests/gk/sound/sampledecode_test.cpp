// Decoding sound files whole: WAVE, headerless raw files and Ogg Vorbis,
// with the formats' corner cases and broken files.
#include "gk/sound/sampledecode.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/gk/sound/soundfixture.h"
#include "tests/support/wavewriter.h"

namespace {

using kestest::Bytes8;
using kestest::Chunk;
using kestest::FmtChunk;
using kestest::LE32;
using kestest::PcmWave;
using kestest::S16;
using kestest::WaveFile;
using kestest::WaveFormat;
using soundtest::Definition;
using soundtest::Ogg;

class SampleDecode : public soundtest::SoundTest {};

TEST_F(SampleDecode, ARawSixteenBitStereoFileOf4000BytesHas1000Frames) {
  std::string bytes;
  std::vector<float> expected;
  for (int i = 0; i < 2000; ++i) {
    const int sample = (i * 7919) % 65536 - 32768;
    bytes += kestest::LE16(static_cast<uint16_t>(sample));
    expected.push_back(static_cast<float>(sample) / 32767.0f);
  }
  AddFile("sfx/noise.raw", bytes);
  auto d = Definition("sfx/noise.raw", kSoundStereo | kSound16Bit, 22050);
  const DecodedSample out = LoadSample(d.get());
  EXPECT_EQ(out.frames, 1000u);
  EXPECT_EQ(d->Frames(), 1000u);
  EXPECT_EQ(out.samples, expected);
  EXPECT_EQ(d->Rate(), 22050.0f);  // a raw file has no rate of its own
}

TEST_F(SampleDecode, RawSamplesConvertByTheirFlags) {
  const float z = 0.0f;
  struct Case {
    uint32_t flags;
    std::string bytes;
    std::vector<float> samples;
  } cases[] = {
      // Signed 8-bit: 127 is full scale, 0x80 one step beyond.
      {0, Bytes8({127, 0x80, 0, 1, 0, 0, 0, 0}), {1.0f, -128.0f / 127.0f, 0.0f, 1.0f / 127.0f, z, z, z, z}},
      {kSoundStereo, Bytes8({127, 0x81, 0, 0, 0, 0, 0, 0, 5}), {1.0f, -1.0f, z, z, z, z, z, z}},  // no half frames
      {kSound16Bit, S16({32767, -32768, 1, 0}) + "\x07", {1.0f, -32768.0f / 32767.0f, 1.0f / 32767.0f, z}},
      // Fewer than eight bytes read as a WAVE file cut short: nothing.
      {0, Bytes8({127, 1, 2, 3, 4, 5, 6}), {}},
  };
  for (const Case& c : cases) {
    AddFile("s.raw", c.bytes);
    auto d = Definition("s.raw", c.flags);
    const DecodedSample out = LoadSample(d.get());
    EXPECT_EQ(out.samples, c.samples) << c.flags;
  }
}

TEST_F(SampleDecode, AWaveFileGivesItsFormatToTheDefinition) {
  auto mono8 = Definition("a.wav", kSoundStereo | kSound16Bit);
  AddFile("a.wav", PcmWave({1, 1, 11025, 8}, Bytes8({255, 128, 0, 1})));
  DecodedSample out = LoadSample(mono8.get());
  EXPECT_EQ(out.samples, (std::vector<float>{1.0f, 0.0f, -128.0f / 127.0f, -127.0f / 127.0f}));
  EXPECT_EQ(mono8->Flags(), 0u);
  EXPECT_EQ(mono8->Rate(), 11025.0f);
  EXPECT_EQ(mono8->Frames(), 4u);

  // A rate the definition names stays; the file's format sets the flags.
  auto stereo16 = Definition("b.wav", 0, 30000);
  AddFile("b.wav", PcmWave({1, 2, 44100, 16}, S16({100, -100, 32767, 0})));
  out = LoadSample(stereo16.get());
  EXPECT_EQ(out.frames, 2u);
  EXPECT_EQ(out.samples, (std::vector<float>{100 / 32767.0f, -100 / 32767.0f, 1.0f, 0.0f}));
  EXPECT_EQ(stereo16->Flags(), kSoundStereo | kSound16Bit);
  EXPECT_EQ(stereo16->Rate(), 30000.0f);
}

// Chunk layouts: what the reader takes from each.
TEST_F(SampleDecode, WaveChunksAreReadAsTheirHeadersSay) {
  const WaveFormat mono16{1, 1, 8000, 16};
  struct Case {
    const char* what;
    std::string file;
    std::vector<float> samples;
  } cases[] = {
      {"extra format bytes and a foreign chunk are skipped",
       WaveFile(FmtChunk(mono16, "\x01\x02") + Chunk("LIST", "abcdefg") + Chunk("data", S16({32767}))),
       {1.0f}},
      {"a data chunk longer than the file keeps what is there",
       WaveFile(FmtChunk(mono16) + Chunk("data", S16({-32767, 32767}), 4000)),
       {-1.0f, 1.0f}},
      {"data before any format is nothing", WaveFile(Chunk("data", S16({1, 2}))), {}},
      {"the last data chunk counts",
       WaveFile(FmtChunk(mono16) + Chunk("data", S16({1})) + Chunk("data", S16({32767}))),
       {1.0f}},
      {"a format after the data drops it", WaveFile(Chunk("data", S16({1})) + FmtChunk(mono16)), {}},
      {"a RIFF size below five reads no chunk", WaveFile(FmtChunk(mono16) + Chunk("data", S16({1})), 4), {}},
      {"a cut chunk header ends the reading", WaveFile(FmtChunk(mono16) + Chunk("data", S16({32767})) + "dat"), {1.0f}},
      {"a narrow sample width claims frames it has no bytes for",
       WaveFile(FmtChunk({1, 1, 8000, 4}) + Chunk("data", Bytes8({255}))),
       {1.0f, 0.0f}},
      {"a format chunk too short to hold a format is skipped",
       WaveFile(Chunk("fmt ", "\x01\x00") + Chunk("data", S16({1}))),
       {}},
      {"three channels do not play", PcmWave({1, 3, 8000, 16}, S16({1, 2, 3})), {}},
  };
  for (const Case& c : cases) {
    AddFile("c.wav", c.file);
    auto d = Definition("c.wav");
    const DecodedSample out = LoadSample(d.get());
    EXPECT_EQ(out.samples, c.samples) << c.what;
    EXPECT_EQ(out.frames, c.samples.size()) << c.what;
  }
}

TEST_F(SampleDecode, AFileThatIsNotPcmWaveIsReadAsRaw) {
  // A float WAVE (format tag 3): every byte of the file is a raw sample.
  const std::string floatWave = PcmWave({3, 1, 44100, 32}, std::string(4, '\0'));
  AddFile("f.wav", floatWave);
  auto d = Definition("f.wav");
  DecodedSample out = LoadSample(d.get());
  ASSERT_EQ(out.frames, floatWave.size());
  EXPECT_EQ(out.samples[0], static_cast<float>('R') / 127.0f);
  EXPECT_EQ(out.samples[8], static_cast<float>('W') / 127.0f);

  // Not RIFF, or RIFF without "WAVE": raw too.
  for (const std::string& file :
       {std::string("RIFX\x04\x00\x00\x00WAVE", 12), std::string("RIFF\x04\x00\x00\x00AVI ", 12)}) {
    AddFile("g.wav", file);
    auto other = Definition("g.wav");
    EXPECT_EQ(LoadSample(other.get()).frames, 12u);
  }
  // Fewer than eight bytes is a WAVE file without data.
  AddFile("h.wav", "RIFF");
  auto tiny = Definition("h.wav");
  EXPECT_EQ(LoadSample(tiny.get()).frames, 0u);
}

TEST_F(SampleDecode, AMissingFileIsLoggedAndHasNoSamples) {
  auto d = Definition("sfx/gone.wav");
  const DecodedSample out = LoadSample(d.get());
  EXPECT_TRUE(out.samples.empty());
  EXPECT_EQ(d->Frames(), 0u);
  EXPECT_EQ(log.text, "load_sample: Couldn't open sfx/gone.wav (test sound)\n");
}

TEST_F(SampleDecode, AnOggStreamDecodesToItsFramesAndChannels) {
  for (int32_t channels : {1, 2}) {
    AddFile("m.ogg", Ogg(12345, channels, 22050));
    auto d = Definition("m.ogg", channels == 1 ? kSoundStereo : 0);
    const DecodedSample out = LoadSample(d.get());
    EXPECT_EQ(out.frames, 12345u);
    ASSERT_EQ(out.samples.size(), 12345u * channels);
    EXPECT_EQ(d->Has(kSoundStereo), channels == 2);
    EXPECT_TRUE(d->Has(kSound16Bit));
    EXPECT_EQ(d->Rate(), 22050.0f);
    // The tone is there: the middle of the sound is not silent.
    float peak = 0;
    for (size_t i = out.samples.size() / 4; i < out.samples.size() / 2; ++i)
      peak = std::max(peak, std::abs(out.samples[i]));
    EXPECT_GT(peak, 0.1f);
  }
}

// The decoded samples are exactly what vorbisfile gives for the file.
TEST_F(SampleDecode, OggSamplesAreVorbisfilesOwn) {
  const std::string& bytes = Ogg(5000, 2);
  AddFile("r.ogg", bytes);
  auto d = Definition("r.ogg");
  const DecodedSample out = LoadSample(d.get());

  std::vector<float> reference;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  OggVorbis_File vf;
  ASSERT_EQ(ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT), 0);
  float** pcm;
  int link;
  for (long n; (n = ov_read_float(&vf, &pcm, 1000, &link)) > 0;)
    for (long i = 0; i < n; ++i) reference.insert(reference.end(), {pcm[0][i], pcm[1][i]});
  ov_clear(&vf);
  EXPECT_EQ(out.samples, reference);
}

TEST_F(SampleDecode, AChainedOggTakesItsFormatFromItsFirstStream) {
  // Two logical streams chained: mono, then stereo. The first decides.
  AddFile("chain.ogg", Ogg(3000, 1, 44100, 1) + Ogg(2000, 2, 44100, 2));
  auto d = Definition("chain.ogg");
  const DecodedSample out = LoadSample(d.get());
  EXPECT_EQ(out.frames, 5000u);
  ASSERT_EQ(out.samples.size(), 5000u);
  EXPECT_FALSE(d->Has(kSoundStereo));
  // Both streams, in order (the decoder once started at the second): the
  // first whole, the second's left channel.
  AddFile("first.ogg", Ogg(3000, 1, 44100, 1));
  AddFile("second.ogg", Ogg(2000, 2, 44100, 2));
  auto first = Definition("first.ogg");
  auto second = Definition("second.ogg");
  const std::vector<float> one = LoadSample(first.get()).samples;
  const std::vector<float> two = LoadSample(second.get()).samples;
  ASSERT_EQ(one.size(), 3000u);
  ASSERT_EQ(two.size(), 4000u);
  EXPECT_EQ(std::vector<float>(out.samples.begin(), out.samples.begin() + 3000), one);
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(out.samples[3000 + i], two[2 * i]) << i;
}

// Rewrites the granule position of the last page of an Ogg stream, which is
// where a reader takes the stream's length from.
std::string WithLastGranule(std::string bytes, int64_t granule) {
  const size_t last = bytes.rfind("OggS");
  for (int i = 0; i < 8; ++i)
    bytes[last + 6 + i] = static_cast<char>((static_cast<uint64_t>(granule) >> (8 * i)) & 0xFF);
  return soundtest::WithPageChecksums(bytes);
}

TEST_F(SampleDecode, AnOggAnnouncingMoreThanTenMinutesIsRefused) {
  // Ten minutes at 8000 Hz are 4.8 million frames.
  // Pages of 256 bytes: the announced length is the last of many pages'.
  AddFile("long.ogg", WithLastGranule(Ogg(40000, 1, 8000, 0x4B45, 256), 4800001));
  auto d = Definition("long.ogg");
  EXPECT_TRUE(LoadSample(d.get()).samples.empty());
  EXPECT_EQ(d->Frames(), 0u);
  EXPECT_NE(log.text.find("load_sample_ogg: long.ogg (test sound) is too long to decode"), std::string::npos);

  // A faster stream counts at 48 kHz: five minutes at 96 kHz are too long.
  AddFile("fast.ogg", WithLastGranule(Ogg(40000, 1, 96000, 0x4B45, 256), 28800001));
  auto fast = Definition("fast.ogg");
  EXPECT_TRUE(LoadSample(fast.get()).samples.empty());

  // Exactly ten minutes, announced by a file that holds five seconds: it
  // decodes to what it holds, and no more is taken than that, where the
  // whole announced length was once allocated.
  AddFile("ten.ogg", WithLastGranule(Ogg(40000, 1, 8000, 0x4B45, 256), 4800000));
  auto ten = Definition("ten.ogg");
  const DecodedSample out = LoadSample(ten.get());
  EXPECT_GE(out.frames, 40000u);
  EXPECT_LT(out.frames, 41000u);
  EXPECT_EQ(ten->Frames(), out.frames);
  EXPECT_EQ(out.samples.size(), out.frames);
  EXPECT_LT(out.samples.capacity(), 80000u);
}

TEST_F(SampleDecode, AnOggThatCannotBeDecodedToItsEndEndsWhereTheDecodingStops) {
  std::string bytes = Ogg(44100, 1, 44100, 0x4B45, 256);
  // Spoil a page in the middle: the decoder stops at the hole.
  const size_t middle = bytes.find("OggS", bytes.size() * 2 / 3);
  ASSERT_NE(middle, std::string::npos);
  for (size_t i = middle + 40; i < middle + 80; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  AddFile("hole.ogg", bytes);
  auto d = Definition("hole.ogg");
  const DecodedSample out = LoadSample(d.get());
  ASSERT_GT(out.frames, 1000u);
  EXPECT_LT(out.frames, 44100u);
  EXPECT_EQ(d->Frames(), out.frames);
  ASSERT_EQ(out.samples.size(), out.frames);
  // What it has is the sound up to the hole.
  AddFile("whole.ogg", Ogg(44100, 1, 44100, 0x4B45, 256));
  auto whole = Definition("whole.ogg");
  const std::vector<float> all = LoadSample(whole.get()).samples;
  ASSERT_EQ(all.size(), 44100u);
  EXPECT_EQ(out.samples, std::vector<float>(all.begin(), all.begin() + static_cast<long>(out.frames)));
}

TEST_F(SampleDecode, AFileNamedOggThatIsNotOggIsReadLikeAnyOther) {
  AddFile("w.ogg", PcmWave({1, 1, 8000, 8}, Bytes8({255})));
  auto d = Definition("w.ogg");
  testing::internal::CaptureStderr();
  const DecodedSample out = LoadSample(d.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input does not appear to be an Ogg bitstream.\n");
  EXPECT_EQ(out.samples, std::vector<float>{1.0f});
}

// A file that opens but holds nothing that plays is said in the log, where a
// modder looks, once, and only when no more exact reason was logged.
TEST_F(SampleDecode, AFileThatGivesNoSoundIsSaidOnce) {
  const struct {
    const char* file;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"cut.wav", "RIFF", "load_sample: cut.wav (test sound) holds no sound that plays\n"},
      {"empty.ogg", "", "load_sample: empty.ogg (test sound) holds no sound that plays\n"},
      {"nodata.wav", PcmWave({1, 1, 8000, 16}, ""), "load_sample: nodata.wav (test sound) holds no sound that plays\n"},
      {"wide.wav", PcmWave({1, 3, 8000, 16}, S16({1, 2, 3})),
       "load_sample: wide.wav (test sound) has 3 channels; only mono and stereo play\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    log.text.clear();
    AddFile(c.file, c.bytes);
    auto d = Definition(c.file);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadSample(d.get()).samples.empty());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.text, c.line);
  }
}

}  // namespace
