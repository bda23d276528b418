// The scripts' sound functions and the SoundEffect class over a running
// sound system with a fake driver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gk/sound/soundchannels.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundsource.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/lua/luatest.h"
#include "tests/support/capturedlog.h"

namespace {

using luatest::Eval;

// Adds a script state to the running sound system. The members are destroyed before the base
// class, so the scripts' sound objects go while the base fixture still exists.
class SoundLibTest : public soundtest::SoundSystemTest {
 protected:
  // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow. The
  // members are already built when this body runs, so the Lua state exists before InitSound is
  // called.
  SoundLibTest() { EXPECT_EQ(InitSound(), 1); }
  // RunChunk gives an empty string for success and the error text otherwise, so a line passed to
  // Run also claims that the script raises no error.
  void Run(const std::string& code) { EXPECT_EQ(luatest::RunChunk(L, code), "") << code; }
  // Mixes seconds of output in whole calls.
  void MixSeconds(float seconds) {
    // What Mix returns is subtracted, so it must be positive for the loop to end. 0.9 seconds is
    // about 39690 frames: nine calls of 4096 and a last one of 2826.
    for (int32_t left = static_cast<int32_t>(seconds * 44100); left > 0;)
      left -= driver.callback->Mix(nullptr, kSoundSampleFloat, left < 4096 ? left : 4096, 2);
  }

  // Must stay above L, which is initialised from it.
  luatest::ScriptState state;
  lua_State* L = state.get();
};

TEST_F(SoundLibTest, PlayMusicForceAndSameFile) {
  AddFile("music/a.ogg", soundtest::Ogg(50000, 2));
  AddFile("music/b.ogg", soundtest::Ogg(50000, 2, 44100, 0x4B46));
  AddFile("intro.ogg", soundtest::Ogg(50000, 2, 44100, 0x4B47));
  Run("gksound.GKPlayMusic('music/a.ogg')");
  GKSoundSource* a = CurrentMusicStream();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(MusicDefinition()->Has(kSoundLoop));
  // Asking for the file that already plays keeps the same source, so the music does not start
  // over.
  Run("gksound.GKPlayMusic('music/a.ogg', true, false, 0, 1)");
  EXPECT_EQ(CurrentMusicStream(), a);
  Run("gksound.GKPlayMusic('music/b.ogg', false, false, 0, 0.5)");
  EXPECT_STREQ(MusicName(), "music/b.ogg");
  // The false second argument clears the loop flag that the first call, given only a name, had
  // set; the fifth argument arrives as the source's volume.
  EXPECT_FALSE(MusicDefinition()->Has(kSoundLoop));
  EXPECT_EQ(CurrentMusicStream()->GetParam(kSoundVolume), 0.5f);
  Run("gksound.GKPlayMusic('intro.ogg')");
  GKSoundSource* intro = CurrentMusicStream();
  Run("gksound.GKPlayMusic('music/a.ogg', true, false, 0, 1)");
  // The third argument is false here as it was for music/b.ogg, which did replace music/a.ogg.
  // While intro.ogg plays, the same kind of request leaves the stream alone.
  EXPECT_EQ(CurrentMusicStream(), intro);
  // A table in place of the name is no error and changes nothing.
  Run("gksound.GKPlayMusic({})");
  EXPECT_EQ(CurrentMusicStream(), intro);
}

TEST_F(SoundLibTest, StopMusicFadesOrStops) {
  AddFile("music/a.ogg", soundtest::Ogg(50000, 2));
  Run("gksound.GKPlayMusic('music/a.ogg') gksound.GKStopMusic(5)");
  // The fade moves on with mixed output. With the argument 5 the stream is still there after 0.9
  // seconds and gone after 1.1; without an argument it is gone before anything is mixed.
  MixSeconds(0.9f);
  EXPECT_NE(CurrentMusicStream(), nullptr);
  MixSeconds(0.2f);
  EXPECT_EQ(CurrentMusicStream(), nullptr);
  Run("gksound.GKPlayMusic('music/a.ogg') gksound.GKStopMusic()");
  EXPECT_EQ(CurrentMusicStream(), nullptr);
}

TEST_F(SoundLibTest, LoadSoundReadsItsTable) {
  AddFile("x.wav", soundtest::ConstantWave(1, {100}, 10));
  EXPECT_EQ(Eval(L, "gksound.GKLoadSound{soundname = 'x', filename = 'x.wav', loop = -3, preload = false,"
                    " channels = 2, vocal = 1}"),
            "true");
  SoundDefinition* x = FindSoundDefinition("x");
  ASSERT_NE(x, nullptr);
  // A negative loop sets the loop flag and its magnitude becomes the loop start, here 3. The
  // channel count of 2 and vocal = 1 give the other two named flags.
  EXPECT_EQ(x->Flags(), kSoundLoop | 8u | kSoundStereo | kSoundVocal);
  EXPECT_EQ(x->LoopStart(), 3u);
  EXPECT_EQ(x->m_preload, 0);
  EXPECT_EQ(x->m_biasdist, 3000.0f);
  // A table without a soundname answers false, whereas an argument that is not a table, or a name
  // that is one, raises an error.
  EXPECT_EQ(Eval(L, "gksound.GKLoadSound{filename = 'x.wav'}"), "false");
  EXPECT_NE(luatest::RunChunk(L, "gksound.GKLoadSound(1)"), "");
  EXPECT_NE(luatest::RunChunk(L, "gksound.GKLoadSound{soundname = {}, filename = 'x.wav'}"), "");
  Run("gksound.SetSoundDuckingLevel(1.5)");
  // 1.5 is cut to 1. The level stays in force for the MuteSound check below, which depends on it.
  EXPECT_EQ(Eval(L, "gksound.GetSoundDuckingLevel()"), "1");
  EXPECT_NE(luatest::RunChunk(L, "gksound.SetSoundDuckingLevel()"), "");
  EXPECT_NE(luatest::RunChunk(L, "gksound.MuteSound()"), "");
  Run("gksound.MuteSound(true, 1)");
  MixSeconds(0.001f);
  EXPECT_EQ(CurrentDuckGain(), 1.0f);  // floor 1 now
}

TEST_F(SoundLibTest, SoundEffects) {
  AddFile("e.wav", soundtest::ConstantWave(1, {16384}, 44100));
  AddSoundDefinition("e", "e.wav", 0.0f, 1, 0, 3000.0f, 0);
  // An effect for an unknown name can still be made and asked questions: it reports 0 percent,
  // while one made without a name reports 1.
  luatest::ExpectEvals(L, {{"SoundEffect():GetPercentComplete()", "1"},
                           {"SoundEffect('none'):GetPercentComplete()", "0"},
                           {"gksound.GKCreateSound('none'):IsPlaying()", "false"}});
  Run("e = gksound.GKCreateSound('e') e:Pause()");
  // A paused effect counts as playing, even when Pause came before any Play.
  EXPECT_EQ(Eval(L, "e:IsPlaying()"), "true");
  // Stop(500) fades for half a second: still playing at 0.45 seconds, finished by 0.55.
  Run("e:Play() e:SetVolume(0.5) e:Stop(500)");
  MixSeconds(0.45f);
  EXPECT_EQ(Eval(L, "e:IsPlaying()"), "true");
  MixSeconds(0.1f);
  EXPECT_EQ(Eval(L, "e:IsPlaying()"), "false");
  Run("e:Play() e:Stop()");
  EXPECT_EQ(Eval(L, "e:IsPlaying()"), "false");
  Run("f = SoundEffect('e') f:Play(100)");
  MixSeconds(0.2f);
  EXPECT_EQ(Eval(L, "f:IsPlaying()"), "false");
  Run("gksound.GKPlaySound('e', 0.5) gksound.GKPlaySound('none')");
}

// Names a script gives reach the log lines of a missing playlist or sound
// file as their first 256 characters and "…", however long they are.
TEST_F(SoundLibTest, MissingFilesQuoteAtMost256CharactersOfTheirNames) {
  kestest::CapturedLog log;
  Run("long = string.rep('m', 1048576)");
  Run("gksound.GKPlayList(long)");
  EXPECT_EQ(Eval(L, "gksound.GKLoadSound{soundname = long, filename = long, preload = true}"), "true");
  const std::string quoted = std::string(256, 'm') + "\xE2\x80\xA6";
  EXPECT_NE(log.text.find("Unable to open playlist '" + quoted + "' file."), std::string::npos) << log.text;
  // Searches the entire log, so it also covers messages whose wording is not checked here.
  EXPECT_EQ(log.text.find(std::string(257, 'm')), std::string::npos);
  EXPECT_LT(log.text.size(), 4096u) << log.text.substr(0, 512);
}

// Volumes and pans no sound can have, through every script function that
// takes one, beside a steady sound: the mix stays finite and in range while
// they play, the sound keeps a volume 0..16 and a pan -1..1, and once they
// are gone the limiter is back at 1 and the steady sound sounds as before.
TEST_F(SoundLibTest, NoVolumeOrPanAScriptGivesTakesTheMixOutOfRange) {
  // Where kept is null the case leaves no handle in h to inspect, and only the mix is checked.
  // 1e39 is beyond the range of a float and 1e30 is within it, so overflow and plain excess are
  // both tried.
  struct Case {
    const char* code;  // plays the sound `h` or `music`
    const char* kept;  // what the instance says of its volume and pan
  } cases[] = {
      {"gksound.GKPlaySound('blip', math.huge)", nullptr},
      {"gksound.GKPlaySound('blip', -math.huge)", nullptr},
      {"gksound.GKPlaySound('blip', 0/0)", nullptr},
      {"gksound.GKPlaySound('blip', 1e39)", nullptr},
      {"gksound.GKPlaySound('blip', -1)", nullptr},
      {"h = gksound.GKCreateSound('hum') h:Play() h:SetVolume(math.huge)", "16 0"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:SetVolume(1e30)", "16 0"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:SetVolume(0/0)", "0 0"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:SetVolume(-2)", "0 0"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:Pan(-3)", "1 -1"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:Pan(math.huge)", "1 1"},
      {"h = gksound.GKCreateSound('hum') h:Play() h:Pan(0/0)", "1 0"},
      {"gksound.GKPlayMusic('music/m.ogg', true, true, 0, math.huge)", nullptr},
      {"gksound.GKPlayMusic('music/m.ogg', true, true, 0, 0/0)", nullptr},
  };
  AddFile("music/m.ogg", soundtest::Ogg(44100, 2));
  soundtest::SoundSystemTest::Define("steady", soundtest::ConstantWave(1, {8192}, 44100), kSoundLoop);
  soundtest::SoundSystemTest::Define("hum", soundtest::ConstantWave(1, {16384}, 44100), kSoundLoop);
  soundtest::SoundSystemTest::Define("blip", soundtest::ConstantWave(1, {16384}, 4410));
  SoundHandle steady = PlaySound("steady");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Drops the previous case's handle, so that the cleanup's "if h" acts only on a sound this
    // case made.
    Run("h = nil");
    Run(c.code);
    if (c.kept) {
      ForEachChannel(false, [&](GKSoundSource* source) {
        // The steady sound has a channel too, so the channels are told apart by name. The casts
        // cut the values to whole numbers to match the short strings in kept.
        if (std::string(source->GetInfo(kSoundName)) == "hum") {
          EXPECT_EQ(std::to_string(static_cast<int>(source->GetParam(kSoundVolume))) + " " +
                        std::to_string(static_cast<int>(source->GetParam(kSoundPan))),
                    c.kept);
        }
      });
    }
    // Two seconds with it: finite, and the limiter keeps the steady mix in range.
    for (int call = 0; call < 22; ++call) {
      // 22 calls of 4096 frames are 90112 frames, a little over two seconds at 44100.
      const std::vector<float> out = MixFloat(4096);
      for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f) << v << " in call " << call;
    }
    Run("if h then h:Stop() end gksound.GKStopMusic()");
    UpdateSound();
    // The limiter's hold and its way back take two seconds.
    for (int call = 0; call < 24; ++call) MixFloat(4096);
    EXPECT_EQ(CurrentLimiterGain(), 1.0f);
    const std::vector<float> out = MixFloat(16);
    // Both output channels must carry the steady sound alone at its own level; a leftover sound or
    // a gain other than 1 would shift them.
    EXPECT_FLOAT_EQ(out[0], soundtest::Q(8192));
    EXPECT_FLOAT_EQ(out[1], soundtest::Q(8192));
  }
}

}  // namespace
