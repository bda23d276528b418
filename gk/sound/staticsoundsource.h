#pragma once
// A sound played from its fully decoded samples in the sample cache, stepped
// through them in 32.32 fixed point (frames per output frame) and read at
// the integer frame, without interpolation. The samples are the cache's.
#include <atomic>
#include <cstdint>

#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundsource.h"

class GKStaticSoundSource : public GKBaseSoundSource, public SoundDefinitionUser {
 public:
  // Volume 1, pan 0, stopped, not yet bound.
  GKStaticSoundSource();
  ~GKStaticSoundSource() override;
  GKStaticSoundSource(const GKStaticSoundSource&) = delete;
  GKStaticSoundSource& operator=(const GKStaticSoundSource&) = delete;

  // Takes the definition's samples (decoding the file on first use), its
  // rate and biasdist.
  void Bind(SoundDefinition* definition);

  GKSoundSource* Clone() override;
  void SetParam(int32_t id, float value) override;
  float GetParam(int32_t id) override;
  const char* GetInfo(int32_t id) override;
  // Always adds, whatever the mode.
  int32_t Mix(void* reserved, float* buffer, int32_t channels, int32_t sampleFormat, int32_t mode, int32_t sampleOffset,
              int32_t frames, float gain) override;

  // 32.32 frames per output frame for a rate in Hz, from the rate's integer
  // part; the output runs at 44100 Hz.
  static uint64_t StepFor(float rate);

  // The definition is gone, and with it the cache's samples: the source
  // plays nothing and answers as unbound.
  void ForgetDefinition() override;

  uint64_t Position() const { return RelaxedLoad(m_position); }
  uint64_t Step() const { return RelaxedLoad(m_step); }
  uint64_t LengthLimit() const { return RelaxedLoad(m_limit); }
  SoundGains Gains() const { return {RelaxedLoad(m_leftGain), RelaxedLoad(m_rightGain)}; }
  float FadeStep() const { return RelaxedLoad(m_fadeStep); }

 private:
  // The frame the sound ends at: the length limit, else the definition's
  // frames, never past the samples there are.
  uint64_t EndFrame() const;
  // Ends play: stopped at frame 0 with the fade at 0.
  void Rest();
  void SetRate(float rate);
  void UpdateGains();

  SoundDefinition* m_definition = nullptr;
  std::atomic<uint64_t> m_position{0};  // frame index in the high 32 bits
  std::atomic<uint64_t> m_step{0};
  CachedSample m_samples;  // not owned
  std::atomic<int32_t> m_state{0};
  std::atomic<float> m_volume{1.0f};
  std::atomic<float> m_pan{0.0f};
  std::atomic<float> m_rate{0.0f};
  std::atomic<float> m_leftGain{1.0f};
  std::atomic<float> m_rightGain{1.0f};
  std::atomic<float> m_biasdist{0.0f};
  std::atomic<float> m_fade{1.0f};
  std::atomic<float> m_fadeStep{0.0f};
  std::atomic<uint64_t> m_limit{0};  // frames; 0 plays the whole sound
};
