// Reading the sound table: definitions, their keys, the syntax errors that
// end the reading, and the prototypes of the preloaded sounds.
#include "gk/sound/soundtable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/progressticker.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/staticsoundsource.h"
#include "tests/gk/sound/soundfixture.h"
#include "tests/support/wavewriter.h"

namespace {

using kestest::PcmWave;
using kestest::S16;

class SoundTableTest : public soundtest::SoundTest {
 protected:
  SoundTableTest() { CreateSoundTable(); }

  // Loads the table text; the names then in the table, in its order.
  std::vector<std::string> Load(const std::string& text, int32_t expected = 1) {
    AddFile(kSoundTableFile, text);
    EXPECT_EQ(LoadSoundTable(), expected);
    std::vector<std::string> names;
    for (const auto& [name, definition] : TheSoundTable()->Definitions()) names.push_back(name);
    return names;
  }
};

TEST_F(SoundTableTest, KeysSetTheDefinition) {
  Load(
      "sound hum sfx/hum.wav { rate 22050.5 channels 2 loop -100 width 16 muteinstation 3 preload 0 biasdist 4500.25 "
      "stream 1 }\n"
      "sound plain sfx/plain.wav {}\n");
  const SoundDefinition* hum = FindSoundDefinition("hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_STREQ(hum->File(), "sfx/hum.wav");
  EXPECT_EQ(hum->Rate(), 22050.5f);
  EXPECT_EQ(hum->LoopStart(), 100u);
  EXPECT_EQ(hum->Flags(), kSoundStereo | kSoundLoop | kSound16Bit | kSoundMuteInStation | kSoundStream);
  EXPECT_EQ(hum->m_biasdist, 4500.25f);

  const SoundDefinition* plain = FindSoundDefinition("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Rate(), 0.0f);
  EXPECT_EQ(plain->Flags(), 0u);
  EXPECT_EQ(plain->LoopStart(), 0u);
  EXPECT_EQ(plain->m_preload, 0);
  EXPECT_EQ(plain->m_biasdist, 3000.0f);
  EXPECT_EQ(plain->m_source, nullptr);
}

TEST_F(SoundTableTest, FlagKeysSetClearOrLeaveTheirFlag) {
  struct Case {
    const char* pairs;
    uint32_t flags;
  } cases[] = {
      {"channels 2 channels 1", 0},       {"channels 2 channels 5", kSoundStereo}, {"width 16 width 8", 0},
      {"width 16 width 24", kSound16Bit}, {"muteinstation 0 stream 0", 0},         {"loop 0", kSoundLoop},
      {"vocal 1 Rate 8000", 0},  // unknown keys (names are exact) are skipped with their value
  };
  std::string text;
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "sound s" + std::to_string(i) + " f.wav { " + cases[i].pairs + " }\n";
  Load(text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SoundDefinition* d = FindSoundDefinition(("s" + std::to_string(i)).c_str());
    ASSERT_NE(d, nullptr) << cases[i].pairs;
    EXPECT_EQ(d->Flags(), cases[i].flags) << cases[i].pairs;
    EXPECT_EQ(d->Rate(), 0.0f) << cases[i].pairs;
  }
}

TEST_F(SoundTableTest, InvalidNameAndFileWords) {
  const std::string longWord(2000, 'n');
  Load(
      "sound { a.wav { rate 1 }\n"
      "sound ok ; {}\n"
      "sound " +
      longWord + " " + longWord + " {}\n" + std::string("sound nul a\0b.wav {}\n", 21));
  const SoundDefinition* unknown = FindSoundDefinition(kUnknownSoundName);
  ASSERT_NE(unknown, nullptr);
  // The first definition of the name is kept; its file word was valid.
  EXPECT_STREQ(unknown->File(), "a.wav");
  EXPECT_EQ(unknown->Rate(), 1.0f);
  const SoundDefinition* ok = FindSoundDefinition("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->File(), nullptr);
  // A word holding a NUL byte names no file.
  ASSERT_NE(FindSoundDefinition("nul"), nullptr);
  EXPECT_EQ(FindSoundDefinition("nul")->File(), nullptr);
  // Words cut by the reader are not names: the long one went to the unknown
  // name, which already existed.
  EXPECT_EQ(TheSoundTable()->Definitions().size(), 3u);
  EXPECT_EQ(log.text, "");
}

TEST_F(SoundTableTest, SyntaxErrorsEndTheReadingAndKeepWhatCameBefore) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    const char* logged;
  } cases[] = {
      {"sound a a.wav {}\nsound b b.wav }\nsound c c.wav {}\n", {"a"}, "expected {, got }\n"},
      {"sound a a.wav { rate", {}, "rate: expected rvalue\n"},
      {"# a comment\nsound a a.wav {}\n", {}, "invalid token \"#\" in dat/sndtable.dat\n"},
      {"sound a a.wav {} sounds b b.wav {}", {"a"}, "invalid token \"sounds\" in dat/sndtable.dat\n"},
      // The end of the file where a brace or a key is due keeps the definition.
      {"sound a a.wav", {"a"}, ""},
      {"sound a a.wav { rate 8000", {"a"}, ""},
      {"sound", {kUnknownSoundName}, ""},
  };
  for (const Case& c : cases) {
    CreateSoundTable();
    log.text.clear();
    EXPECT_EQ(Load(c.text), c.names) << c.text;
    EXPECT_EQ(log.text, c.logged) << c.text;
  }
}

TEST_F(SoundTableTest, TheFirstDefinitionOfANameStays) {
  EXPECT_EQ(Load("sound zed z.wav {}\nsound b 1.wav { rate 1 }\nsound b 2.wav { rate 2 }\nsound A a.wav {}\n"),
            (std::vector<std::string>{"A", "b", "zed"}));
  EXPECT_STREQ(FindSoundDefinition("b")->File(), "1.wav");
  EXPECT_EQ(FindSoundDefinition("B"), nullptr);  // exact names
}

TEST_F(SoundTableTest, AMissingTableIsNoTableAndNoMessage) {
  EXPECT_EQ(LoadSoundTable(), 0);
  EXPECT_TRUE(TheSoundTable()->Definitions().empty());
  EXPECT_EQ(log.text, "");
  // Without a running sound system there is no table to fill or extend.
  FreeSoundTable();
  AddFile(kSoundTableFile, "sound a a.wav {}");
  EXPECT_EQ(LoadSoundTable(), 0);
  EXPECT_EQ(AddSoundDefinition("a", "a.wav", 0, 0, 0, 3000, 0), 0);
  EXPECT_EQ(FindSoundDefinition("a"), nullptr);
}

// Answers go on until its stop tick, and records the ticks.
class Ticker : public ProgressTickerBase {
 public:
  explicit Ticker(int stopAt) : m_stopAt(stopAt) { g_current_ticker = this; }
  ~Ticker() override { g_current_ticker = nullptr; }
  int Tick(const char* file, int line) override {
    ticks.push_back(std::string(file) + ":" + std::to_string(line));
    return static_cast<int>(ticks.size()) < m_stopAt ? 1 : 0;
  }
  std::vector<std::string> ticks;

 private:
  int m_stopAt;
};

TEST_F(SoundTableTest, PreloadedSoundsGetTheirPrototypesInNameOrder) {
  AddFile("b.wav", PcmWave({1, 1, 11025, 16}, S16({1, 2, 3})));
  AddFile("music.ogg", soundtest::Ogg(1000, 2));
  Ticker ticker(100);
  Load(
      "sound b b.wav { preload 1 }\n"
      "sound c c.wav {}\n"
      "sound a music.ogg { preload 1 stream 1 }\n"
      "sound d d.ogg { preload 1 }\n"
      "sound e ; { preload 1 }\n");
  EXPECT_EQ(ticker.ticks, (std::vector<std::string>(4, "sound:475")));
  // A streamed prototype does not open its file; a decoded one decodes it.
  EXPECT_NE(dynamic_cast<GKOggVorbisSoundSource*>(FindSoundDefinition("a")->m_source), nullptr);
  EXPECT_EQ(FindSoundDefinition("a")->Frames(), 0u);
  ASSERT_NE(dynamic_cast<GKStaticSoundSource*>(FindSoundDefinition("b")->m_source), nullptr);
  EXPECT_EQ(FindSoundDefinition("b")->Frames(), 3u);
  EXPECT_EQ(FindSoundDefinition("b")->Rate(), 11025.0f);
  EXPECT_EQ(FindSoundDefinition("c")->m_source, nullptr);
  // A ".ogg" without the stream flag is decoded (it is missing here).
  EXPECT_NE(dynamic_cast<GKStaticSoundSource*>(FindSoundDefinition("d")->m_source), nullptr);
  EXPECT_NE(log.text.find("load_sample_ogg: Couldn't open d.ogg (d)\n"), std::string::npos);
  // Without a file there is nothing to make.
  EXPECT_EQ(FindSoundDefinition("e")->m_source, nullptr);
}

TEST_F(SoundTableTest, ALoadingScreenThatStopsStopsTheLoading) {
  AddFile("b.wav", PcmWave({1, 1, 11025, 16}, S16({1})));
  Ticker ticker(2);
  Load("sound a b.wav { preload 1 }\nsound b b.wav { preload 1 }\nsound c b.wav { preload 1 }\n", 0);
  EXPECT_EQ(ticker.ticks.size(), 2u);
  EXPECT_NE(FindSoundDefinition("a")->m_source, nullptr);
  EXPECT_EQ(FindSoundDefinition("b")->m_source, nullptr);
}

// A rate that steps nowhere is said once where the sound is defined, by
// the table or at run time; 0 (the file's own rate) and whole rates are not.
TEST_F(SoundTableTest, ARateBelowOneHertzIsLogged) {
  Load(
      "sound half a.wav { rate 0.5 }\nsound nan a.wav { rate nan }\nsound negative a.wav { rate -3 }\n"
      "sound own a.wav { rate 0 }\nsound one a.wav { rate 1 }\nsound usual a.wav { rate 22050 }\n");
  EXPECT_EQ(AddSoundDefinition("late", "a.wav", 0.25f, 0, 0, 3000, 0), 1);
  EXPECT_EQ(log.text,
            "half: rate 0.5 is below 1 Hz; the sound plays nothing\n"
            "nan: rate nan is below 1 Hz; the sound plays nothing\n"
            "negative: rate -3 is below 1 Hz; the sound plays nothing\n"
            "late: rate 0.25 is below 1 Hz; the sound plays nothing\n");
}

TEST_F(SoundTableTest, DefinitionsAddedAtRunTime) {
  AddFile("z.wav", PcmWave({1, 2, 8000, 16}, S16({1, 2})));
  EXPECT_EQ(AddSoundDefinition("z", "z.wav", 0, 1, kSoundVocal, 100, 5), 1);
  const SoundDefinition* z = FindSoundDefinition("z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->Flags(), kSoundVocal | kSoundStereo | kSound16Bit);
  EXPECT_EQ(z->LoopStart(), 5u);
  EXPECT_EQ(z->m_biasdist, 100.0f);
  EXPECT_EQ(z->Rate(), 8000.0f);
  EXPECT_NE(z->m_source, nullptr);
  // A name that exists is left as it is.
  EXPECT_EQ(AddSoundDefinition("z", "other.wav", 1, 0, 0, 1, 0), 1);
  EXPECT_STREQ(FindSoundDefinition("z")->File(), "z.wav");
  EXPECT_EQ(AddSoundDefinition("y", "y.wav", 0, 0, 0, 3000, 0), 1);
  EXPECT_EQ(FindSoundDefinition("y")->m_source, nullptr);
}

// A script may keep an instance until its state closes, after the table
// (and the sample cache) went: the instance forgets its definition and
// answers as a sound of none, never reading the freed one.
TEST_F(SoundTableTest, InstancesKeptPastTheTableForgetTheirDefinitions) {
  AddFile("b.wav", PcmWave({1, 1, 11025, 16}, S16({1000, 2000, 3000})));
  AddFile("music.ogg", soundtest::Ogg(1000, 2));
  Load("sound b b.wav { preload 1 }\nsound a music.ogg { preload 1 stream 1 }\n");
  std::unique_ptr<GKSoundSource> kept[] = {std::unique_ptr<GKSoundSource>(FindSoundDefinition("b")->m_source->Clone()),
                                           std::unique_ptr<GKSoundSource>(FindSoundDefinition("a")->m_source->Clone())};
  for (auto& source : kept) {
    source->SetParam(kSoundState, 1.0f);
    EXPECT_STRNE(source->GetInfo(kSoundName), nullptr);
    EXPECT_GT(source->GetParam(kSoundLengthFrames), 0.0f);
  }
  FreeSoundTable();
  for (auto& source : kept) {
    EXPECT_EQ(source->GetInfo(kSoundName), nullptr);
    EXPECT_EQ(source->GetInfo(kSoundFile), nullptr);
    EXPECT_EQ(source->GetParam(kSoundLengthFrames), 0.0f);
    EXPECT_EQ(source->GetParam(kSoundState), 0.0f);
    source->SetParam(kSoundLengthSeconds, 1.0f);
    source->SetParam(kSoundState, 1.0f);
    float buffer[64] = {};
    source->Mix(nullptr, buffer, 2, 0, kMixAdd, 0, 32, 1.0f);
    for (float sample : buffer) EXPECT_EQ(sample, 0.0f);
  }
}

}  // namespace
