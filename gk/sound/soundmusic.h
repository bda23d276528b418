#pragma once
// Music: one current stream and one fading stream, clones of the music
// prototype, cross-faded over one second, optionally fed by a playlist
// that advances on the audio thread when a track ends. The music state is
// guarded by the sound lock.
#include <cstdint>
#include <string>

class GKSoundSource;
class SoundDefinition;

// The definition every music stream plays: its file is the current music
// name; callers set its loop flag and loop start before starting a track.
SoundDefinition* MusicDefinition();
// The file of the music now playing; empty when none was started.
const char* MusicName();
GKSoundSource* CurrentMusicStream();
GKSoundSource* FadingMusicStream();

// Starts a file (null: the current music name again) as the current
// stream, the previous one fading out. Call it under the sound lock.
void PlayMusic(const char* file, float volume);
// Deletes both music streams.
void StopMusic();
// A single file (isPlaylist 0: loop sets the loop flag and start, else the
// playlist stops advancing), or a playlist file of one music file a line.
void PlayPlaylist(const char* file, int32_t isPlaylist, int32_t loop, uint32_t loopStart, float volume);
// Puts the playlist position back on its first entry.
void RewindPlaylist();
// The playlist's entries and position (its size when no next track follows).
size_t PlaylistSize();
const std::string& PlaylistEntry(size_t index);
size_t PlaylistPosition();

// For the sound system's life cycle: the music prototype and the playlist.
void CreateMusicPrototype();
void DeleteMusicPrototype();
void FreePlaylist();
// The mixer's music steps: the current stream (advancing the playlist)
// overwrites the first frames stereo frames of buffer, the fading stream is
// added. Under the sound lock.
void MixMusic(float* buffer, int32_t frames, float gain);
