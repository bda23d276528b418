// The Ogg Vorbis writer: streams of exactly the frames asked for, the same
// bytes every time, and its command line oggsynth.
#include "tools/oggwriter.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// A stream that cannot be opened keeps these defaults except for pages, which is counted from the
// raw bytes beforehand. An announced length of -1 therefore differs from the 0 of a valid stream
// without frames.
struct Decoded {
  int64_t announced = -1;  // the stream's own length
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t pages = 0;
  std::vector<float> samples;  // interleaved
};

// The stream read back with vorbisfile from memory.
Decoded Decode(const std::string& bytes) {
  Decoded out;
  // Every Ogg page begins with this capture pattern, so counting it gives the pages without
  // parsing them.
  for (size_t at = 0; (at = bytes.find("OggS", at)) != std::string::npos; at += 4) ++out.pages;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (!file) return out;
  OggVorbis_File vf;
  // When opening fails the file still belongs to the caller and is closed here; after a success
  // ov_clear closes it through the default callbacks.
  if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    return out;
  }
  out.announced = ov_pcm_total(&vf, -1);
  out.channels = ov_info(&vf, -1)->channels;
  out.rate = static_cast<int32_t>(ov_info(&vf, -1)->rate);
  float** pcm;
  int link;
  // A read may give fewer frames than the 4096 asked for. Zero marks the end and a negative value
  // an error; both stop the loop, so a damaged stream shows up as too few samples. The decoder's
  // buffers are indexed by channel first and are interleaved here.
  for (long n; (n = ov_read_float(&vf, &pcm, 4096, &link)) > 0;)
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
  ov_clear(&vf);
  return out;
}

TEST(OggWriter, TheStreamHoldsExactlyTheFramesAskedFor) {
  // Vorbis codes in blocks, so an exact length depends on the end position stored in the stream.
  // The cases include a single frame, one frame more than a second, and none at all, which must
  // still open and announce 0.
  struct Case {
    int64_t frames;
    int32_t channels, rate;
  } cases[] = {{1, 1, 44100}, {1000, 2, 44100}, {44101, 1, 44100}, {22050, 2, 22050}, {0, 2, 44100}};
  for (const Case& c : cases) {
    oggwriter::SignalOptions signal;
    signal.frames = c.frames;
    signal.channels = c.channels;
    signal.rate = c.rate;
    const Decoded d = Decode(oggwriter::SynthesizedOgg(signal));
    EXPECT_EQ(d.announced, c.frames) << c.frames;
    EXPECT_EQ(d.channels, c.channels) << c.frames;
    EXPECT_EQ(d.rate, c.rate) << c.frames;
    EXPECT_EQ(static_cast<int64_t>(d.samples.size()), c.frames * c.channels) << c.frames;
  }
}

TEST(OggWriter, TheToneSurvivesTheEncoding) {
  oggwriter::SignalOptions signal;
  signal.frames = 8000;
  const std::vector<float> original = oggwriter::Synthesize(signal);
  const Decoded d = Decode(oggwriter::SynthesizedOgg(signal, {0.5f}));
  ASSERT_EQ(d.samples.size(), original.size());
  double signalEnergy = 0, errorEnergy = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    signalEnergy += original[i] * original[i];
    // Samples are compared at the same index, so a delay added by the encoder would count as error
    // just as noise does.
    errorEnergy += (original[i] - d.samples[i]) * (original[i] - d.samples[i]);
  }
  EXPECT_GT(signalEnergy, 100.0);
  EXPECT_LT(errorEnergy, signalEnergy * 0.01);  // better than 20 dB
  for (float s : original) ASSERT_LE(std::abs(s), 0.5f);
}

TEST(OggWriter, TheSameRequestGivesTheSameBytesAndSmallPagesGiveMore) {
  oggwriter::SignalOptions signal;
  signal.frames = 30000;
  const std::string a = oggwriter::SynthesizedOgg(signal);
  // Each Ogg page carries the stream's serial number, so one drawn at random would already break
  // this equality.
  EXPECT_EQ(a, oggwriter::SynthesizedOgg(signal));
  oggwriter::EncodeOptions small;
  small.pageBytes = 256;
  const Decoded many = Decode(oggwriter::SynthesizedOgg(signal, small));
  EXPECT_GT(many.pages, Decode(a).pages + 5);
  EXPECT_EQ(many.announced, 30000);
  // What the encoder cannot take gives nothing.
  EXPECT_EQ(oggwriter::Encode(nullptr, 0, 3, 44100), "");
}

TEST(OggWriter, OggsynthWritesTheFile) {
  kestest::TempDir dir;
  const std::string path = dir.file("menu.ogg");
  auto run = [](std::vector<const char*> args) {
    args.insert(args.begin(), "oggsynth");
    FILE* err = std::tmpfile();
    const int code = oggwriter::RunCommandLine(static_cast<int>(args.size()), args.data(), err);
    std::fclose(err);
    return code;
  };
  ASSERT_EQ(run({"--mono", "--rate", "22050", "4410", path.c_str()}), 0);
  std::ifstream in(path, std::ios::binary);
  const Decoded d = Decode(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  EXPECT_EQ(d.announced, 4410);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.rate, 22050);
  // These fail on the command line itself: nothing given, no output, a negative or half-numeric
  // count, a rate of zero, one argument too many. The missing folder further down is a valid
  // request that fails in writing, hence 1 instead of 2.
  for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
           {}, {"100"}, {"-5", "x.ogg"}, {"12x", "x.ogg"}, {"--rate", "0", "1", "x.ogg"}, {"1", "2", "3"}})
    EXPECT_EQ(run(bad), 2);
  EXPECT_EQ(run({"10", dir.file("no/such/folder/x.ogg").c_str()}), 1);
}

}  // namespace
