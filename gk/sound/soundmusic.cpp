/*
 * Plays music by cloning one prototype whose definition names the current file. PlayPlaylist
 * chooses a single file or a list, and PlayMusic turns the current stream into the fading one and
 * starts a new clone. MixMusic pulls the samples and, when a track ends inside a call, starts the
 * next entry through AdvancePlaylist and PlayMusic, so tracks also change from within the mix.
 * CreateMusicPrototype has to run first, as PlayMusic does nothing without a prototype.
 */
#include "gk/sound/soundmusic.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"

namespace {

constexpr size_t kMusicNameChars = 255;
// A playlist line holds at most this many characters; longer text goes on
// as the next line.
constexpr size_t kPlaylistLineChars = 511;
// Entries beyond this are not read: no real list comes near it.
constexpr size_t kMaxPlaylistEntries = 100000;

// Member order matters: destruction runs in reverse, so the streams and the prototype go before
// the definition they were made from.
struct MusicState {
  std::string name;
  SoundDefinition definition{"", ""};
  std::unique_ptr<GKOggVorbisSoundSource> prototype;
  std::unique_ptr<GKSoundSource> current;
  std::unique_ptr<GKSoundSource> fading;
  std::vector<std::string> playlist;
  size_t position = 0;  // == playlist.size(): no next track
};

MusicState& Music() {
  static MusicState state;
  return state;
}

bool HasDriver() { return g_supervisor && g_supervisor->SoundDriver(); }

// Takes no lock itself: StopMusic locks first, and MixMusic calls it with the lock already held.
void StopMusicLocked() {
  MusicState& m = Music();
  m.current.reset();
  m.fading.reset();
}

// Starts the entry at the play position and moves the position on, wrapping
// from the last entry to the first; false when no entry follows.
bool AdvancePlaylist() {
  MusicState& m = Music();
  if (m.position >= m.playlist.size()) return false;
  const std::string entry = m.playlist[m.position];
  // The position names the next entry while this one plays. With 3 entries, starting entry 2 moves
  // it to 0; with a single entry it stays 0 and that track repeats.
  m.position = (m.position + 1) % m.playlist.size();
  PlayMusic(entry.c_str(), 1.0f);
  return true;
}

// Reads the playlist file's lines; false when it cannot be opened.
bool ReadPlaylist(const char* file, std::vector<std::string>& entries) {
  VfsFile* f = VfsOpen(file, "rb", nullptr);
  if (!f) return false;
  std::string line;
  size_t taken = 0;  // characters of the line, carriage returns included
  bool open = false;
  // Closes one line: "  a.ogg " becomes "a.ogg", a line starting with # after its spaces is
  // dropped, and a blank line is kept as an empty entry.
  auto finish = [&] {
    size_t begin = line.find_first_not_of(' ');
    size_t end = line.find_last_not_of(" \r\n");
    std::string text = begin == std::string::npos || end == std::string::npos ? std::string()
                                                                              : line.substr(begin, end - begin + 1);
    if ((text.empty() || text[0] != '#') && entries.size() < kMaxPlaylistEntries) entries.push_back(std::move(text));
    line.clear();
    taken = 0;
    open = false;
  };
  char chunk[4096];
  size_t got;
  while ((got = VfsRead(chunk, sizeof chunk, f)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\n' || c == '\0') {
        finish();
        continue;
      }
      open = true;
      if (c != '\r') line.push_back(c);
      if (++taken >= kPlaylistLineChars) finish();
    }
    if (entries.size() >= kMaxPlaylistEntries) break;
  }
  // Catches a last line without a newline; a file that ends in a newline gets no extra entry.
  if (open) finish();
  VfsClose(f);
  return true;
}

}  // namespace

SoundDefinition* MusicDefinition() { return &Music().definition; }
const char* MusicName() { return Music().name.c_str(); }
GKSoundSource* CurrentMusicStream() { return Music().current.get(); }
GKSoundSource* FadingMusicStream() { return Music().fading.get(); }

void CreateMusicPrototype() {
  MusicState& m = Music();
  m.name.clear();
  m.definition.SetFile("");
  m.definition.SetRate(44100.0f);
  m.definition.SetFlags(kSoundStereo | kSoundLoop | kSoundStream);
  m.definition.SetLoopStart(0);
  m.definition.m_preload = 1;
  m.definition.m_biasdist = 0.0f;
  m.prototype = std::make_unique<GKOggVorbisSoundSource>(&m.definition);
  m.playlist.clear();
  m.position = 0;
}

void DeleteMusicPrototype() {
  StopMusicLocked();
  Music().prototype.reset();
}

void FreePlaylist() {
  MusicState& m = Music();
  m.playlist.clear();
  m.playlist.shrink_to_fit();
  m.position = 0;
}

void PlayMusic(const char* file, float volume) {
  MusicState& m = Music();
  if (!HasDriver() || !m.prototype) return;
  // The move deletes a stream that was still fading, so at most two streams exist at a time.
  m.fading = std::move(m.current);
  if (m.fading) m.fading->SetParam(kSoundFadeOut, 1.0f);
  // The definition must name the new file before the clone is made, because the clone plays the
  // definition's file. Null keeps the name and so starts the same music again.
  if (file) {
    m.name.assign(file, strnlen(file, kMusicNameChars));
    m.definition.SetFile(m.name.c_str());
  }
  m.current.reset(m.prototype->Clone());
  m.current->SetParam(kSoundVolume, volume);
  m.current->SetParam(kSoundState, 1.0f);
  // Fades in only against a stream that is fading out; after silence the track starts at its full
  // volume.
  if (m.fading) m.current->SetParam(kSoundFadeIn, 1.0f);
}

void StopMusic() {
  if (!SoundRunning()) return;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  StopMusicLocked();
}

void RewindPlaylist() { Music().position = 0; }
size_t PlaylistSize() { return Music().playlist.size(); }
const std::string& PlaylistEntry(size_t index) { return Music().playlist.at(index); }
size_t PlaylistPosition() { return Music().position; }

void PlayPlaylist(const char* file, int32_t isPlaylist, int32_t loop, uint32_t loopStart, float volume) {
  if (!SoundRunning()) return;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  MusicState& m = Music();
  if (!isPlaylist) {
    if (loop) {
      m.definition.SetFlag(kSoundLoop, true);
      m.definition.SetLoopStart(loopStart);
    } else {
      m.definition.SetFlag(kSoundLoop, false);
      // A position at the end makes AdvancePlaylist find nothing, so the music stops after this
      // file. The entries stay, and RewindPlaylist can make them follow again.
      m.position = m.playlist.size();
    }
    PlayMusic(file, volume);
    return;
  }
  // Cleared before reading, so a list that fails to load leaves no old entries to advance to,
  // while the current stream plays on.
  m.playlist.clear();
  m.position = 0;
  std::vector<std::string> entries;
  if (!file || !ReadPlaylist(file, entries)) {
    LogPrintf(g_game_log, "Unable to open playlist '%s' file.\n", LogName(file).c_str());
    return;
  }
  if (entries.empty()) {
    LogPrintf(g_game_log, "Playlist '%s' is empty or corrupt.\n", LogName(file).c_str());
    return;
  }
  m.playlist = std::move(entries);
  // Entry 0 is started below, so the position is already the one after it: 1, or 0 again for a
  // single entry.
  m.position = m.playlist.size() > 1 ? 1 : 0;
  // A looping stream would not end, and the list advances only when a track ends.
  m.definition.SetFlag(kSoundLoop, false);
  PlayMusic(m.playlist[0].c_str(), volume);
}

void MixMusic(float* buffer, int32_t frames, float gain) {
  MusicState& m = Music();
  const int32_t n = frames;
  if (!m.current) {
    std::fill(buffer, buffer + 2 * n, 0.0f);
  } else {
    int32_t remaining = n;
    // Tracks that end without playing a frame could follow each other for
    // ever inside one call: after this many the rest of the call is silent.
    size_t idleChanges = 2 * m.playlist.size() + 2;
    while (m.current && remaining > 0) {
      // The offset counts samples, two a frame: with 300 of 1024 frames done, remaining is 724 and
      // writing goes on at sample 600.
      const int32_t r = m.current->Mix(nullptr, buffer, 2, 0, kMixOverwrite, 2 * (n - remaining), remaining, gain);
      if (r >= remaining) {
        remaining = 0;
        break;
      }
      if (r >= 0) {
        remaining -= r;
        // Only changes that yielded no frame use up the allowance. With 3 entries it is 8, so the
        // ninth such change leaves the loop.
        if (r == 0 && idleChanges-- == 0) break;
        if (!AdvancePlaylist()) StopMusicLocked();
        continue;
      }
      // The stream failed: a playlist entry is dropped from the list.
      if (m.playlist.empty() || m.position >= m.playlist.size()) {
        StopMusicLocked();
        break;
      }
      // The playing entry is the one before the position, wrapping round: in a list of 3, position
      // 0 means entry 2 is playing.
      const size_t playing = m.position == 0 ? m.playlist.size() - 1 : m.position - 1;
      const bool wasPosition = playing == m.position;
      m.playlist.erase(m.playlist.begin() + static_cast<std::ptrdiff_t>(playing));
      // True only for a list of one entry, which is now empty, so the music stops.
      if (wasPosition) {
        m.position = m.playlist.size();
        StopMusicLocked();
        break;
      }
      // Erasing an entry before the position shifts the rest down. Entry 1 failing at position 2
      // gives position 1, still the same next track.
      if (playing < m.position) --m.position;
      AdvancePlaylist();
    }
    if (remaining > 0) std::fill(buffer + 2 * (n - remaining), buffer + 2 * n, 0.0f);
  }
  // Comes after the current stream, whose overwriting would wipe out the added samples. A short
  // count means the fading stream is finished, and it is deleted.
  if (m.fading) {
    const int32_t r = m.fading->Mix(nullptr, buffer, 2, 0, kMixAdd, 0, n, gain);
    if (r < n) m.fading.reset();
  }
}
