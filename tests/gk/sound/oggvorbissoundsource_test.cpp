// The streamed source: decoded while it plays, one decoded frame per output
// frame, compared with the same file decoded whole.
#include "gk/sound/oggvorbissoundsource.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gk/sound/sampledecode.h"
#include "tests/gk/sound/soundfixture.h"
#include "tests/support/testdata.h"

namespace {

using soundtest::Definition;
using soundtest::Ogg;

class StreamedSource : public soundtest::SoundTest {
 protected:
  // A playing clone of a stream definition of the file.
  std::unique_ptr<GKSoundSource> Stream(const std::string& file, uint32_t flags = kSoundStream,
                                        uint32_t loopStart = 0) {
    m_definitions.push_back(Definition(file.c_str(), flags));
    SoundDefinition* d = m_definitions.back().get();
    d->SetLoopStart(loopStart);
    GKOggVorbisSoundSource prototype(d);
    std::unique_ptr<GKSoundSource> clone(prototype.Clone());
    clone->SetParam(kSoundState, 1);
    return clone;
  }

  // The file decoded whole, stereo.
  std::vector<float> Whole(const std::string& file) {
    auto d = Definition(file.c_str());
    std::vector<float> samples = LoadSampleOgg(d.get()).samples;
    if (!d->Has(kSoundStereo)) {
      std::vector<float> stereo;
      for (float s : samples) stereo.insert(stereo.end(), {s, s});
      return stereo;
    }
    return samples;
  }

  // Mixes in calls of the block size until frames frames were asked for;
  // the frames written, and the results of the calls.
  static std::vector<float> Pull(GKSoundSource* source, int frames, int block, int32_t mode,
                                 std::vector<int32_t>* results = nullptr, float fill = 0.0f) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += block) {
      const int n = std::min(block, frames - done);
      std::vector<float> buffer(static_cast<size_t>(n) * 2, fill);
      const int32_t r = source->Mix(nullptr, buffer.data(), 2, 6, mode, 0, n, 1.0f);
      if (results) results->push_back(r);
      out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * std::max(r, 0));
    }
    return out;
  }

  std::vector<std::unique_ptr<SoundDefinition>> m_definitions;
};

TEST_F(StreamedSource, WithUnitGainsItIsTheFileDecodedWhole) {
  for (int32_t channels : {2, 1}) {
    AddFile("music.ogg", Ogg(10000, channels));
    auto stream = Stream("music.ogg");
    std::vector<int32_t> results;
    // Asked for a little more than there is: the end comes inside the last call.
    const std::vector<float> streamed = Pull(stream.get(), 10016, 4096, kMixOverwrite, &results, 7.0f);
    EXPECT_EQ(results, (std::vector<int32_t>{4096, 4096, 1808})) << channels;
    EXPECT_EQ(streamed, Whole("music.ogg")) << channels;
    // The end stopped it.
    EXPECT_EQ(stream->GetParam(kSoundState), 0.0f);
    EXPECT_EQ(stream->Mix(nullptr, nullptr, 2, 6, kMixOverwrite, 0, 16, 1.0f), 0);
  }
}

// Two streams chained play one after the other from the first frame of
// the first (the decoder was once left at the second when it opened).
TEST_F(StreamedSource, AChainedStreamPlaysEveryLinkInOrder) {
  AddFile("chain.ogg", Ogg(3000, 2, 44100, 1) + Ogg(2000, 2, 44100, 2));
  AddFile("first.ogg", Ogg(3000, 2, 44100, 1));
  AddFile("second.ogg", Ogg(2000, 2, 44100, 2));
  std::vector<float> expected = Whole("first.ogg");
  const std::vector<float> second = Whole("second.ogg");
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_EQ(expected.size(), 2u * 5000);
  auto stream = Stream("chain.ogg");
  EXPECT_EQ(Pull(stream.get(), 6000, 1024, kMixOverwrite), expected);
}

TEST_F(StreamedSource, OpeningGivesTheDefinitionTheStreamsFormat) {
  AddFile("mono.ogg", Ogg(3000, 1, 22050));
  auto stream = Stream("mono.ogg", kSoundStream | kSoundStereo | kSoundLoop);
  const SoundDefinition* d = m_definitions.back().get();
  EXPECT_EQ(d->Flags(), kSoundStream | kSoundLoop | kSound16Bit);
  EXPECT_EQ(d->Rate(), 22050.0f);
  EXPECT_EQ(d->Frames(), 3000u);
  EXPECT_EQ(stream->GetParam(kSoundRate), 22050.0f);
  EXPECT_EQ(stream->GetParam(kSoundLengthFrames), 3000.0f);
  EXPECT_FLOAT_EQ(stream->GetParam(kSoundLengthSeconds), 3000.0f / 22050.0f);
  EXPECT_EQ(stream->GetParam(kSoundLoops), 0.0f);  // a stream never says
  Pull(stream.get(), 1500, 1000, kMixAdd);
  EXPECT_FLOAT_EQ(stream->GetParam(kSoundProgress), 0.5f);
  // Lengths in seconds count frames of the stream's rate.
  stream->SetParam(kSoundLengthSeconds, 0.0625f);
  EXPECT_EQ(stream->GetParam(kSoundLengthFrames), 1378.0f);
  stream->SetParam(kSoundLengthSeconds, 0.5f);  // 11025 frames: more than there are
  EXPECT_EQ(stream->GetParam(kSoundLengthFrames), 3000.0f);
  stream->SetParam(kSoundLengthFrames, 1e9f);
  EXPECT_EQ(stream->GetParam(kSoundLengthFrames), 3000.0f);
}

TEST_F(StreamedSource, ALoopingStreamResumesExactlyAtItsLoopStart) {
  AddFile("loop.ogg", Ogg(3000, 2));
  auto stream = Stream("loop.ogg", kSoundStream | kSoundLoop, 1000);
  const std::vector<float> streamed = Pull(stream.get(), 3000 + 2000 + 2000, 1024, kMixOverwrite);
  const std::vector<float> whole = Whole("loop.ogg");
  std::vector<float> expected = whole;
  for (int pass = 0; pass < 2; ++pass) expected.insert(expected.end(), whole.begin() + 2000, whole.end());
  EXPECT_EQ(streamed, expected);
  EXPECT_EQ(stream->GetParam(kSoundState), 1.0f);
}

TEST_F(StreamedSource, ALengthShorterThanTheStreamEndsOrLoopsThere) {
  AddFile("short.ogg", Ogg(3000, 2));
  auto stream = Stream("short.ogg");
  stream->SetParam(kSoundLengthFrames, 500);
  std::vector<int32_t> results;
  Pull(stream.get(), 1024, 1024, kMixAdd, &results);
  EXPECT_EQ(results, std::vector<int32_t>{500});
  // A loop start past the length loops from the start.
  auto looping = Stream("short.ogg", kSoundStream | kSoundLoop, 2000);
  looping->SetParam(kSoundLengthFrames, 441);
  const std::vector<float> streamed = Pull(looping.get(), 1000, 1000, kMixOverwrite);
  const std::vector<float> whole = Whole("short.ogg");
  std::vector<float> expected;
  while (expected.size() < 2000) expected.insert(expected.end(), whole.begin(), whole.begin() + 2 * 441);
  expected.resize(2000);
  EXPECT_EQ(streamed, expected);
}

TEST_F(StreamedSource, APausedStreamOverwritesWithSilenceAndReportsEveryFrame) {
  AddFile("p.ogg", Ogg(5000, 2));
  auto stream = Stream("p.ogg");
  Pull(stream.get(), 100, 100, kMixOverwrite);
  stream->SetParam(kSoundState, -1);
  std::vector<float> buffer(2 * 300, 3.0f);
  EXPECT_EQ(stream->Mix(nullptr, buffer.data(), 2, 6, kMixOverwrite, 100, 100, 1.0f), 100);
  for (size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], i >= 100 && i < 300 ? 0.0f : 3.0f) << i;
  // Added, a paused stream adds nothing; resumed, it goes on where it was.
  std::vector<float> added(2 * 100, 3.0f);
  EXPECT_EQ(stream->Mix(nullptr, added.data(), 2, 6, kMixAdd, 0, 100, 1.0f), 100);
  EXPECT_EQ(added, std::vector<float>(200, 3.0f));
  stream->SetParam(kSoundState, 1);
  const std::vector<float> resumed = Pull(stream.get(), 100, 100, kMixOverwrite);
  const std::vector<float> whole = Whole("p.ogg");
  EXPECT_EQ(resumed, std::vector<float>(whole.begin() + 200, whole.begin() + 400));
}

TEST_F(StreamedSource, AStopRewindsAndAFinishedFadeOutRewinds) {
  AddFile("r.ogg", Ogg(20000, 2));
  const std::vector<float> whole = Whole("r.ogg");
  auto stream = Stream("r.ogg");
  Pull(stream.get(), 1000, 1000, kMixOverwrite);
  stream->SetParam(kSoundState, 0);
  EXPECT_EQ(stream->GetParam(kSoundFadeOut), 1.0f);
  stream->SetParam(kSoundState, 1);
  EXPECT_EQ(Pull(stream.get(), 50, 50, kMixOverwrite), std::vector<float>(whole.begin(), whole.begin() + 100));

  // A fade-out of 0.05 s: 2205 frames fading, then silence to the end of
  // the call, all of it reported.
  stream->SetParam(kSoundFadeOut, 0);
  std::vector<float> buffer(2 * 4096, 9.0f);
  EXPECT_EQ(stream->Mix(nullptr, buffer.data(), 2, 6, kMixOverwrite, 0, 4096, 1.0f), 4096);
  EXPECT_EQ(stream->GetParam(kSoundState), 0.0f);
  EXPECT_NE(buffer[2 * 1000], 0.0f);
  EXPECT_EQ(std::vector<float>(buffer.begin() + 2 * 2210, buffer.end()), std::vector<float>(2 * (4096 - 2210), 0.0f));
  stream->SetParam(kSoundState, 1);
  EXPECT_EQ(Pull(stream.get(), 50, 50, kMixOverwrite), std::vector<float>(whole.begin(), whole.begin() + 100));
}

TEST_F(StreamedSource, GainsScaleTheFramesAndAddModeAdds) {
  AddFile("g.ogg", Ogg(1000, 2));
  const std::vector<float> whole = Whole("g.ogg");
  auto stream = Stream("g.ogg");
  stream->SetParam(kSoundVolume, 0.5f);
  stream->SetParam(kSoundPan, -0.5f);  // gains 0.5, 0.25
  std::vector<float> buffer(2 * 10, 1.0f);
  EXPECT_EQ(stream->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 10, 2.0f), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(buffer[2 * i], 1.0f + 1.0f * whole[2 * i] * 1.0f);
    EXPECT_EQ(buffer[2 * i + 1], 1.0f + 0.5f * whole[2 * i + 1] * 1.0f);
  }
  // Silent, overwrite clears what it decoded.
  stream->SetParam(kSoundVolume, 0);
  std::fill(buffer.begin(), buffer.end(), 1.0f);
  EXPECT_EQ(stream->Mix(nullptr, buffer.data(), 2, 6, kMixOverwrite, 0, 10, 1.0f), 10);
  EXPECT_EQ(buffer, std::vector<float>(20, 0.0f));
}

// The stream without its nth page that carries audio (counted from 0): the
// pages around it keep their checksums, so the reader meets a gap.
std::string WithoutAudioPage(const std::string& bytes, int n) {
  size_t at = 0;
  int audio = 0;
  while (at + 27 <= bytes.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
    size_t length = 27 + byte(26);
    for (size_t i = 0; i < byte(26); ++i) length += byte(27 + i);
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | byte(6 + static_cast<size_t>(i));
    // Header pages have granule 0; a page that ends no packet has all ones.
    if (granule != 0 && granule != ~uint64_t{0} && audio++ == n) return bytes.substr(0, at) + bytes.substr(at + length);
    at += length;
  }
  return bytes;
}

// What vorbisfile itself gives for the stream, read on past its gaps,
// stereo.
std::vector<float> DecodedPastGaps(const std::string& bytes) {
  std::vector<float> out;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  OggVorbis_File vf;
  if (!file || ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) return out;
  float** pcm;
  int link;
  for (int calls = 0; calls < 10000; ++calls) {
    const long n = ov_read_float(&vf, &pcm, 1000, &link);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) out.insert(out.end(), {pcm[0][i], pcm[1][i]});
  }
  ov_clear(&vf);
  return out;
}

// A lost page is a gap the stream plays over. Mixed in add mode (as every
// sound but the music is), each call reports every frame it wrote, none
// is reported lost, and what follows the gap plays to the end.
TEST_F(StreamedSource, AStreamMissingAPagePlaysOnPastTheGap) {
  const std::string bytes = WithoutAudioPage(Ogg(20000, 2, 44100, 0x4B45, 256), 2);
  ASSERT_LT(bytes.size(), Ogg(20000, 2, 44100, 0x4B45, 256).size());
  AddFile("gap.ogg", bytes);
  const std::vector<float> expected = DecodedPastGaps(bytes);
  ASSERT_GT(expected.size(), 2u * 10000);
  ASSERT_LT(expected.size(), 2u * 20000);

  auto stream = Stream("gap.ogg");
  std::vector<float> played;
  for (int call = 0; call < 20 && stream->GetParam(kSoundState) == 1.0f; ++call) {
    std::vector<float> buffer(2 * 1024, 0.0f);
    const int32_t got = stream->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 1024, 1.0f);
    ASSERT_GE(got, 0) << call;
    for (size_t i = 2 * static_cast<size_t>(got); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0.0f) << "call " << call << " wrote past its count " << got;
    played.insert(played.end(), buffer.begin(), buffer.begin() + 2 * got);
  }
  EXPECT_EQ(stream->GetParam(kSoundState), 0.0f);
  EXPECT_EQ(played, expected);
}

// The fuzz target's input that once showed it (a mode byte: loop, length
// given, add mode; a loop start and a length of 16 bits each; then a stream
// of four damaged pages with good checksums): every call reports what it
// wrote.
TEST_F(StreamedSource, TheDamagedStreamOfTheFuzzReproducerReportsEveryFrameItMixes) {
  const std::string input = kestest::TestData("repro/oggstream-mix-unreported.bin");
  ASSERT_EQ(input.size(), 5749u);
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(input[i]); };
  ASSERT_EQ(byte(0), 5);
  AddFile("repro.ogg", input.substr(5));
  auto stream = Stream("repro.ogg", kSoundStream | kSoundLoop, static_cast<uint32_t>(byte(1) | byte(2) << 8));
  stream->SetParam(kSoundLengthFrames, static_cast<float>(byte(3) | byte(4) << 8));
  for (int call = 0; call < 24; ++call) {
    std::vector<float> buffer(2 * 4096, 0.0f);
    const int32_t got = stream->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 4096, 1.0f);
    ASSERT_GE(got, -1);
    for (size_t i = 2 * static_cast<size_t>(std::max(got, 0)); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0.0f) << "call " << call << " wrote past its count " << got;
    if (got < 4096) break;
  }
}

TEST_F(StreamedSource, AStreamThatCannotOpenNeverPlays) {
  AddFile("text.ogg", "not an ogg stream at all");
  for (const char* file : {"missing.ogg", "text.ogg"}) {
    auto stream = Stream(file);
    EXPECT_EQ(stream->GetParam(kSoundState), 0.0f) << file;
    EXPECT_EQ(stream->Mix(nullptr, nullptr, 2, 6, kMixOverwrite, 0, 16, 1.0f), -1) << file;
  }
  // Without a definition there is no file either; its biasdist is the default.
  GKOggVorbisSoundSource bare(nullptr);
  std::unique_ptr<GKSoundSource> clone(bare.Clone());
  EXPECT_EQ(clone->GetParam(kSoundBiasDist), 3000.0f);
  EXPECT_EQ(clone->GetInfo(kSoundName), nullptr);
  EXPECT_EQ(clone->Mix(nullptr, nullptr, 2, 6, kMixAdd, 0, 16, 1.0f), -1);
}

}  // namespace
