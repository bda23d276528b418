#pragma once
// A sound source: one playing (or prototype) sound that mixes itself into
// the mixer's staging buffers on the audio thread. The game thread changes a
// playing source's parameters without the sound lock, so every parameter the
// audio thread reads is a relaxed atomic: a change lands at the next frame
// the mix reads it, and a change made during a mix is never undone by it.
#include <atomic>
#include <cstdint>

class SoundDefinition;

// Parameter ids of SetParam and GetParam.
enum SoundParam : int32_t {
  kSoundVolume = 0,
  kSoundPan = 1,
  kSoundRate = 2,   // Hz
  kSoundPitch = 3,  // set only: a factor of the definition's rate
  kSoundState = 4,  // 1 playing, 0 stopped, -1 paused
  kSoundBiasDist = 5,
  kSoundFadeOut = 6,   // set: seconds (0: 0.05); get: 1 when stopped
  kSoundFadeIn = 7,    // set: seconds (0: 0.05); get: the fade level
  kSoundProgress = 8,  // get: the played part, 0..1
  kSoundName = 9,      // GetInfo: the definition's name
  kSoundFile = 10,     // GetInfo: the definition's file
  kSoundLoops = 11,
  kSoundIsVocal = 12,
  kSoundLengthSeconds = 13,
  kSoundLengthFrames = 14,
  kSoundMutedInStation = 15,
};

// Mix modes: add into the buffer, or overwrite it (the current music stream).
constexpr int32_t kMixAdd = 0;
constexpr int32_t kMixOverwrite = 1;

// The output rate every source plays at.
constexpr int32_t kOutputRate = 44100;

class GKSoundSource {
 public:
  virtual ~GKSoundSource() = default;
  // A new stopped instance of the same sound.
  virtual GKSoundSource* Clone() = 0;
  virtual void SetParam(int32_t id, float value) = 0;
  virtual float GetParam(int32_t id) = 0;
  // kSoundName or kSoundFile of the definition; null for other ids.
  virtual const char* GetInfo(int32_t id) = 0;
  // Mixes frames frames into buffer from the sample offset on, two samples
  // (left, right) a frame at a stride of channels samples, scaled by gain.
  // The sample format is not used. Answers the frames handled, 0 when
  // stopped (or, decoded, paused), -1 when the sound has ended or cannot play.
  virtual int32_t Mix(void* reserved, float* buffer, int32_t channels, int32_t sampleFormat, int32_t mode,
                      int32_t sampleOffset, int32_t frames, float gain) = 0;

 protected:
  GKSoundSource() = default;
  GKSoundSource(const GKSoundSource&) = delete;
  GKSoundSource& operator=(const GKSoundSource&) = delete;
};

class GKBaseSoundSource : public GKSoundSource {};

// Left and right gain of a volume and a pan in -1..1: the far side is
// attenuated, the near side keeps the volume.
struct SoundGains {
  float left;
  float right;
};
SoundGains GainsOf(float volume, float pan);

// The loudest volume a source keeps: far above what the game asks (0..1),
// and finite, so that no one call can take the mix out of range.
constexpr float kMaxSoundVolume = 16.0f;
// A volume and a pan as a source keeps them, whatever a script passed: the
// volume 0..kMaxSoundVolume and the pan -1..1, what is not a number 0.
float KeptVolume(float volume);
float KeptPan(float pan);

// The seconds of a fade: 0 (or anything not above it) means 0.05.
float FadeSeconds(float seconds);
// The fade's change per output frame for a source of that rate: a fade of x
// seconds lasts x * rate output frames; without a rate it ends at once.
float FadeStepFor(float seconds, float rate);

// Relaxed loads and stores of a source's parameters.
template <class T>
T RelaxedLoad(const std::atomic<T>& value) {
  return value.load(std::memory_order_relaxed);
}
template <class T>
void RelaxedStore(std::atomic<T>& value, T v) {
  value.store(v, std::memory_order_relaxed);
}
// Stores what a mix computed only when the game thread has not changed the
// value since the mix read it, so the game thread's change wins.
template <class T>
void StoreIfUnchanged(std::atomic<T>& value, T read, T computed) {
  value.compare_exchange_strong(read, computed, std::memory_order_relaxed);
}
