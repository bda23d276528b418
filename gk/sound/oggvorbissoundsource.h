#pragma once
// A sound decoded from its Ogg Vorbis file while it plays (music, and the
// definitions with the stream flag). Each decoded frame plays as one output
// frame: the rate is kept for fade lengths and lengths in seconds only.
//
// The decoder belongs to the audio thread once the source is mixed: a stop
// from the game thread only asks for the rewind, which the next mix makes.
#include <atomic>
#include <cstdint>
#include <memory>

#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundsource.h"

class OggFile;

// The length of a stream whose length the decoder cannot tell (vorbisfile's
// invalid-argument code).
constexpr int64_t kUnknownStreamLength = -131;

class GKOggVorbisSoundSource : public GKSoundSource, public SoundDefinitionUser {
 public:
  // A prototype of the definition (which may be null): volume 1, pan 0,
  // stopped, the definition's rate; it does not open the file.
  explicit GKOggVorbisSoundSource(SoundDefinition* definition);
  ~GKOggVorbisSoundSource() override;
  GKOggVorbisSoundSource(const GKOggVorbisSoundSource&) = delete;
  GKOggVorbisSoundSource& operator=(const GKOggVorbisSoundSource&) = delete;

  // The definition is gone: the source stops and answers as one of none.
  void ForgetDefinition() override;

  // Opens the definition's file. The definition takes the stream's channel
  // flag, the 16-bit flag, its rate and length; false when the file cannot be
  // opened, is not Ogg Vorbis or is refused (logged), and the source then
  // never plays.
  bool Open();
  bool IsOpen() const { return m_opened; }

  GKSoundSource* Clone() override;
  void SetParam(int32_t id, float value) override;
  float GetParam(int32_t id) override;
  const char* GetInfo(int32_t id) override;
  int32_t Mix(void* reserved, float* buffer, int32_t channels, int32_t sampleFormat, int32_t mode, int32_t sampleOffset,
              int32_t frames, float gain) override;

  int64_t Position() const { return RelaxedLoad(m_position); }
  int64_t Length() const { return RelaxedLoad(m_length); }
  SoundGains Gains() const { return {RelaxedLoad(m_leftGain), RelaxedLoad(m_rightGain)}; }

 private:
  void Rest();
  void UpdateGains();
  // On the audio thread: makes a rewind the game thread asked for.
  void Rewind();

  std::atomic<int32_t> m_state{0};
  SoundDefinition* m_definition;
  bool m_opened = false;
  std::atomic<float> m_volume{1.0f};
  std::atomic<float> m_pan{0.0f};
  std::atomic<float> m_rate{0.0f};
  std::atomic<float> m_leftGain{1.0f};
  std::atomic<float> m_rightGain{1.0f};
  std::atomic<float> m_biasdist{0.0f};
  std::atomic<int64_t> m_length{0};
  std::atomic<int64_t> m_position{0};  // frames decoded
  std::atomic<float> m_fade{1.0f};
  std::atomic<float> m_fadeStep{0.0f};
  std::atomic<bool> m_rewind{false};
  std::unique_ptr<OggFile> m_decoder;
};
