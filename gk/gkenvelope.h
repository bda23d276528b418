#pragma once
// A keyed animation curve read from LWMO, LWEN or DREN text: keys in time,
// one value per channel each, joined by Kochanek-Bartels Hermite segments or
// linearly, with a time offset and a behaviour past the last key. Pooled
// envelopes are reference-counted and come from per-thread free lists.
#include <cstdint>
#include <vector>

#include "gk/gkfreelist.h"

struct VfsFile;

struct EnvelopeKey {
  float time = 0.0f;
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  int32_t spline = 1;  // 1 Hermite, 0 linear: shapes the segment ending here
};

class GKEnvelope : public GKPooled<GKEnvelope> {
 public:
  enum EndBehaviour { kHold = 0, kRepeat = 1, kReset = 2, kOscillate = 3 };

  // The pooled form: reference count 1, third value 1.
  GKEnvelope();
  // An owned envelope: no reference count; its owner deletes it.
  GKEnvelope(float minimum, float maximum, float thirdValue);
  virtual ~GKEnvelope();
  GKEnvelope(const GKEnvelope&) = delete;
  GKEnvelope& operator=(const GKEnvelope&) = delete;

  // The value of channel 0 at a time; every channel's value is left in
  // Current().
  virtual float Evaluate(float time);
  // Keys emptied, values freed, no current row.
  virtual void Clear();

  // Sets the reference to a new pooled envelope, or to null when none can be
  // had; returns it.
  static GKEnvelope*& Create(GKEnvelope*& reference);
  // Drops the holder's reference: one count less, destroyed at 0; the
  // reference is cleared.
  static void Release(GKEnvelope*& reference);
  // A further holder of a pooled envelope.
  void AddRef() { ++m_refCount; }

  // Clears, then reads the text format. A file that does not parse leaves
  // the envelope without keys (malformed counts are reported).
  void Read(VfsFile* file);

  // The largest value of the channel over all keys; the maximum field when
  // there are no keys or no such channel.
  float GetMaxValue(int channel) const;

  int Channels() const { return m_channels; }
  int KeyCount() const { return static_cast<int>(m_keys.size()); }
  const EnvelopeKey& Key(int index) const { return m_keys[static_cast<size_t>(index)]; }
  // The values of a key, one per channel.
  const float* KeyValues(int index) const { return m_values.data() + static_cast<size_t>(index) * Stride(); }
  // The result row of the last evaluation; null when there is none.
  const float* Current() const { return m_current; }
  float LastTime() const { return m_lastTime; }
  int RefCount() const { return m_refCount; }
  int EndBehaviour() const { return m_endBehaviour; }
  float Minimum() const { return m_minimum; }
  float Maximum() const { return m_maximum; }
  float ThirdValue() const { return m_thirdValue; }
  float TimeOffset() const { return m_timeOffset; }
  void SetTimeOffset(float offset) { m_timeOffset = offset; }

 private:
  size_t Stride() const { return static_cast<size_t>(m_channels); }
  bool ReadCounts(int channels, int keyCount, int64_t remaining);
  void ReadValueLine(const char* line, float* row) const;
  void EvaluateAt(float t);

  int32_t m_channels = 0;
  std::vector<float> m_values;
  std::vector<EnvelopeKey> m_keys;
  float m_lastTime = 0.0f;
  [[maybe_unused]] int32_t m_unused0 = 0;
  [[maybe_unused]] int32_t m_unused1 = 1;
  float* m_current = nullptr;
  int32_t m_endBehaviour = kHold;
  float m_minimum = 0.0f;
  float m_maximum = 0.0f;
  float m_thirdValue = 1.0f;
  float m_timeOffset = 0.0f;
  int32_t m_refCount = 0;
};
