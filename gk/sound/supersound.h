#pragma once
// The sound system's mixer and life cycle. The plug-in's audio thread pulls
// the mix through SuperSound; every game-side change of the channel lists,
// the music streams and the playlist takes the sound lock, which the audio
// thread holds for one whole mix. Every entry point returns at once while no
// sound driver runs (the enabled flag is 0).
#include <cstdint>

#include "include/gksounddriver.h"
#include "platform/sync.h"

struct DriverDescriptor;

// The most frames one mix writes; a driver calls again for the rest.
constexpr int32_t kMaxMixFrames = 4096;

// The host's callback object that the plug-in's audio thread calls.
class SuperSound : public SoundCallback {
 public:
  int32_t Mix(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) override;
};

// The recursive lock shared by the audio thread and the game side.
plat::RecursiveMutex& SoundLock();
// Non-zero while a driver is running and the sound system's state exists.
int32_t SoundEnabled();
// A supervisor with a sound driver and the enabled flag set.
bool SoundRunning();
// The callback handed to the drivers; null while the sound system is down.
SuperSound* TheSuperSound();

// Mixes min(frames, 4096) frames into the destination (format 6: float,
// any other: signed 16-bit) at a stride of channels samples; call it under
// the sound lock. Answers the frames written.
int32_t MixSound(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels);

// Starts the sound system on the supervisor's sound driver: 1, or 0 when
// the driver fails to start (it is then destroyed and the game is silent).
int32_t InitSound();
// Moves the sound output to the driver of the descriptor, keeping the
// channels, the table and the music: 1, or 0 when no driver could start.
int32_t SwitchSoundDriver(const DriverDescriptor* descriptor);
// Stops the driver and frees the channels, the music, the table and the
// playlist. The supervisor destroys the driver later.
void ShutdownSound();
// Once a frame: drops the stopped instances from the channel lists.
void UpdateSound();

// Raises (on) or lowers the nested mute count; immediate moves the gain at
// once, else it ramps over 100 output frames per percent.
void SetSoundMute(int32_t on, int32_t immediate);
// The gain music and effects duck to while vocals play, 0..1.
void SetSoundDuckingLevel(float level);
float GetSoundDuckingLevel();

// The mixer's gains as the last mixed frame left them.
float CurrentDuckGain();
float CurrentLimiterGain();
