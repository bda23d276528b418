// Ogg Vorbis files whose headers would bring the decoder library down are
// refused before it decodes a packet of them, decoded whole, streamed or
// played as music: silent, with one log line naming the file and the fault.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sampledecode.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/supersound.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/support/testdata.h"

namespace {

using soundtest::Definition;
using soundtest::Ogg;

// The stream with its first codebook's dimension made 0. The setup header
// begins with its type and "vorbis" (7 bytes), the count of codebooks (8
// bits), then the first book's sync pattern "BCV" (24 bits) and its
// dimension (16 bits): bytes 11 and 12 of the packet.
std::string WithoutDimensions(std::string bytes) {
  const size_t setup = bytes.find(std::string("\x05vorbis", 7));
  EXPECT_NE(setup, std::string::npos);
  EXPECT_LT(setup + 13, bytes.find("OggS", setup)) << "the dimension is not on the setup header's first page";
  EXPECT_EQ(bytes.substr(setup + 8, 3), "BCV");
  EXPECT_NE(bytes.substr(setup + 11, 2), std::string(2, '\0'));
  bytes[setup + 11] = bytes[setup + 12] = '\0';
  return soundtest::WithPageChecksums(bytes);
}

// The fuzz input that brought the program down (a mode byte, a loop start
// and a length, then the stream): a chained stream whose first link's
// codebook 30 has lengths that leave codes unused. The decoder library
// cannot build that book, and decoding with it anyway it divided by zero.
std::string ReproStream() {
  const std::string input = kestest::TestData("repro/oggstream-incomplete-codebook.bin");
  EXPECT_EQ(input.size(), 7318u);
  return input.size() > 5 ? input.substr(5) : std::string();
}

class RefusedOgg : public soundtest::SoundSystemTest {
 protected:
  RefusedOgg() {
    AddFile("dim0.ogg", WithoutDimensions(Ogg(5000, 2)));
    AddFile("chain.ogg", Ogg(3000, 1, 44100, 1) + WithoutDimensions(Ogg(2000, 2, 44100, 2)));
    AddFile("repro.ogg", ReproStream());
    AddFile("good.ogg", Ogg(3000, 2));
  }

  // What log lines name the file.
  std::vector<std::string> LinesOf(const std::string& file) const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = log.text.substr(start, end - start);
      if (line.find(file) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

struct Refused {
  const char* file;
  const char* why;
};
const Refused kRefused[] = {
    {"dim0.ogg", "codebook 0 has dimension 0"},
    {"chain.ogg", "link 1: codebook 0 has dimension 0"},
    {"repro.ogg", "codebook 30 has codeword lengths that leave codes unused"},
};

TEST_F(RefusedOgg, DecodedWholeItIsSilentAndLogged) {
  for (const Refused& r : kRefused) {
    auto d = Definition(r.file);
    const DecodedSample out = LoadSample(d.get());
    EXPECT_EQ(out.frames, 0u) << r.file;
    EXPECT_TRUE(out.samples.empty()) << r.file;
    EXPECT_EQ(d->Frames(), 0u) << r.file;
    EXPECT_EQ(LinesOf(r.file), std::vector<std::string>{"load_sample_ogg: " + std::string(r.file) +
                                                        " (test sound) is refused: " + r.why})
        << r.file;
  }
  auto good = Definition("good.ogg");
  EXPECT_EQ(LoadSample(good.get()).frames, 3000u);
  EXPECT_TRUE(LinesOf("good.ogg").empty());
}

TEST_F(RefusedOgg, StreamedItNeverPlaysAndIsLogged) {
  for (const Refused& r : kRefused) {
    auto d = Definition(r.file, kSoundStream);
    GKOggVorbisSoundSource prototype(d.get());
    EXPECT_FALSE(prototype.Open()) << r.file;
    std::unique_ptr<GKSoundSource> clone(prototype.Clone());
    clone->SetParam(kSoundState, 1);
    std::vector<float> buffer(2 * 256, 0.0f);
    EXPECT_EQ(clone->Mix(nullptr, buffer.data(), 2, 6, kMixAdd, 0, 256, 1.0f), -1) << r.file;
    EXPECT_EQ(buffer, std::vector<float>(2 * 256, 0.0f)) << r.file;
    const std::string line = "ogg_stream_open: " + std::string(r.file) + " (test sound) is refused: " + r.why;
    EXPECT_EQ(LinesOf(r.file), std::vector<std::string>(2, line)) << r.file;  // the prototype's and the clone's
  }
}

TEST_F(RefusedOgg, AsMusicItIsSilentAndAPlaylistGoesOnToTheNextEntry) {
  ASSERT_EQ(InitSound(), 1);
  for (const Refused& r : kRefused) {
    {
      std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
      MusicDefinition()->SetFlag(kSoundLoop, true);
      PlayMusic(r.file, 1.0f);
    }
    const std::vector<float> out = MixFloat(1024);
    EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f)) << r.file;
    EXPECT_EQ(CurrentMusicStream(), nullptr) << r.file;
    const std::vector<std::string> lines = LinesOf(r.file);
    ASSERT_EQ(lines.size(), 1u) << r.file;
    EXPECT_EQ(lines[0].rfind("ogg_stream_open: " + std::string(r.file) + " ("), 0u) << lines[0];
    EXPECT_NE(lines[0].find(std::string(") is refused: ") + r.why), std::string::npos) << lines[0];
  }
  AddFile("list.txt", "repro.ogg\ngood.ogg\n");
  PlayPlaylist("list.txt", 1, 0, 0, 1.0f);
  const std::vector<float> out = MixFloat(2048);
  EXPECT_EQ(PlaylistSize(), 1u);
  EXPECT_STREQ(MusicName(), "good.ogg");
  bool heard = false;
  for (float s : out) heard = heard || s != 0.0f;
  EXPECT_TRUE(heard);
}

}  // namespace
