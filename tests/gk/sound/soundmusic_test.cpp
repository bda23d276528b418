// Music: a track ending inside a mix, the cross-fade of two starts, and
// playlists that advance, wrap, are empty or hold a file that cannot play.
#include "gk/sound/soundmusic.h"

#include <gtest/gtest.h>

#include <mutex>

#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundsource.h"
#include "tests/gk/sound/soundsystemfixture.h"

namespace {

using soundtest::Ogg;

// Plays music through the fake driver, with the test thread calling the mix itself, so the moment
// a track ends or a list advances is set by how many frames a test asks for. Each test starts a
// file or a playlist, mixes a chosen number of frames, then reads back the current stream, the
// fading stream or the list.
class MusicTest : public soundtest::SoundSystemTest {
 protected:
  MusicTest() { EXPECT_EQ(InitSound(), 1); }
  void Play(const char* file, bool loop) {
    // One hold covers both calls, so no mix can fall between setting the loop flag and starting
    // the track.
    std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
    MusicDefinition()->SetFlag(kSoundLoop, loop);
    PlayMusic(file, 1.0f);
  }
};

TEST_F(MusicTest, TrackEndingInsideAMixLeavesSilence) {
  AddFile("music/short.ogg", Ogg(1000, 2));
  Play("music/short.ogg", false);
  std::vector<float> out = MixFloat(4096);
  bool heard = false;
  // 1000 stereo frames are 2000 interleaved floats. MixFloat fills the buffer with 7.0 beforehand,
  // so the zeros checked after them were written by the mix.
  for (size_t i = 0; i < 2000; ++i) heard = heard || out[i] != 0.0f;
  EXPECT_TRUE(heard);
  for (size_t i = 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(CurrentMusicStream(), nullptr);
}

TEST_F(MusicTest, TwoStartsInAFrameDeleteTheOlderFade) {
  AddFile("music/a.ogg", Ogg(50000, 2));
  Play("music/a.ogg", true);
  GKSoundSource* first = CurrentMusicStream();
  Play("music/a.ogg", true);
  // Each start moves the current stream to the single fading place; the third start therefore
  // pushes out first, which must not be dereferenced after that.
  EXPECT_EQ(FadingMusicStream(), first);
  GKSoundSource* second = CurrentMusicStream();
  Play("music/a.ogg", true);
  EXPECT_EQ(FadingMusicStream(), second);
  EXPECT_STREQ(MusicName(), "music/a.ogg");
  MixFloat(4096);
  EXPECT_NE(FadingMusicStream(), nullptr);
}

TEST_F(MusicTest, PlaylistAdvancesAndWraps) {
  AddFile("A.ogg", Ogg(1000, 2));
  AddFile("B.ogg", Ogg(1000, 2, 44100, 0x4B46));
  AddFile("list.txt", "# c\r\n  A.ogg  \r\nB.ogg");
  PlayPlaylist("list.txt", 1, 0, 0, 1.0f);
  ASSERT_EQ(PlaylistSize(), 2u);
  EXPECT_EQ(PlaylistEntry(0), "A.ogg");
  EXPECT_EQ(PlaylistEntry(1), "B.ogg");
  EXPECT_STREQ(MusicName(), "A.ogg");
  // Runs past A's 1000 frames, so the list advances inside this one call.
  MixFloat(1500);
  EXPECT_STREQ(MusicName(), "B.ogg");
  MixFloat(1000);
  EXPECT_STREQ(MusicName(), "A.ogg");
  EXPECT_NE(CurrentMusicStream(), nullptr);

  AddFile("empty.txt", "# nothing\n");
  PlayPlaylist("empty.txt", 1, 0, 0, 1.0f);
  EXPECT_NE(log.text.find("Playlist 'empty.txt' is empty or corrupt.\n"), std::string::npos);
  EXPECT_NE(CurrentMusicStream(), nullptr);
  PlayPlaylist("missing.txt", 1, 0, 0, 1.0f);
  EXPECT_NE(log.text.find("Unable to open playlist 'missing.txt' file.\n"), std::string::npos);
}

TEST_F(MusicTest, UndecodableEntryEmptiesTheList) {
  AddFile("bad.txt", "nothing.ogg\n");
  PlayPlaylist("bad.txt", 1, 0, 0, 1.0f);
  // The entry is accepted unopened; the first mix finds it cannot play.
  EXPECT_EQ(PlaylistSize(), 1u);
  MixFloat(16);
  EXPECT_EQ(PlaylistSize(), 0u);
  EXPECT_EQ(CurrentMusicStream(), nullptr);
}

TEST_F(MusicTest, LongLinesGoOnAsTheNextEntry) {
  AddFile("long.txt", std::string(600, 'x') + "\n#y\nz");
  PlayPlaylist("long.txt", 1, 0, 0, 1.0f);
  ASSERT_EQ(PlaylistSize(), 3u);
  // An entry holds at most 511 characters, so 600 split into 511 and 89.
  EXPECT_EQ(PlaylistEntry(0), std::string(511, 'x'));
  EXPECT_EQ(PlaylistEntry(1), std::string(89, 'x'));
  EXPECT_EQ(PlaylistEntry(2), "z");
}

}  // namespace
