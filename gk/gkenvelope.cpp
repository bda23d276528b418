/*
 * Reads keyed curves from text and evaluates them at a given time. Read fills the key list and a
 * value table with one row per key plus a spare row at the end, which m_current points to.
 * Evaluate adds the time offset, deals with times past the last key, and for two or more keys lets
 * EvaluateAt write every channel into the spare row, whose first value it returns. An evaluation
 * overwrites that row and Clear frees the table, so a pointer taken from Current() must not be
 * kept across either.
 */
#include "gk/gkenvelope.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gk/gamelog.h"
#include "gk/vfs.h"
#include "platform/cnumbers.h"

namespace {

constexpr int kMaxLine = 1023;
// Far beyond any curve the game uses; a count past these is a broken file.
constexpr int kMaxChannels = 256;
constexpr int64_t kMaxValues = 1 << 20;

// One line: ends at a line feed, a zero byte or the end; carriage returns
// dropped; characters past the 1023rd are skipped. False at the end of the
// file with nothing read.
bool ReadLine(VfsFile* file, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    const int c = VfsGetc(file);
    // A last line without a line feed still counts, since any is set once a character was read.
    if (c < 0) return any;
    any = true;
    if (c == '\n' || c == 0) return true;
    if (c == '\r') continue;
    if (static_cast<int>(line.size()) < kMaxLine) line.push_back(static_cast<char>(c));
  }
}

int ReadIntLine(VfsFile* file) {
  std::string line;
  // Stays 0 when the line is missing or does not start with a number.
  int value = 0;
  if (ReadLine(file, line)) std::sscanf(line.c_str(), "%d", &value);
  return value;
}

float ReadFloatLine(VfsFile* file) {
  std::string line;
  float value = 0.0f;
  if (ReadLine(file, line)) plat::CScan(line.c_str(), "%f", &value);
  return value;
}

// "%f %d %f %f %f": time, linear flag, tension, continuity, bias.
EnvelopeKey ParseKeyLine(const std::string& line) {
  EnvelopeKey key;
  int linear = 0;
  plat::CScan(line.c_str(), "%f %d %f %f %f", &key.time, &linear, &key.tension, &key.continuity, &key.bias);
  // Only a flag of exactly 1 makes the segment linear. A line that ends before the flag leaves it
  // 0 and so gives a spline key, with the missing numbers at their defaults.
  key.spline = linear == 1 ? 0 : 1;
  return key;
}

float Clamp(float value, float lo, float hi) {
  value = value < lo ? lo : value;
  return value > hi ? hi : value;
}

}  // namespace

GKEnvelope::GKEnvelope() : m_refCount(1) {}

// The count stays 0, so this form must not go through Release, which would take it to -1 and drop
// the pointer without deleting.
GKEnvelope::GKEnvelope(float minimum, float maximum, float thirdValue)
    : m_minimum(minimum), m_maximum(maximum), m_thirdValue(thirdValue) {}

GKEnvelope::~GKEnvelope() = default;

GKEnvelope*& GKEnvelope::Create(GKEnvelope*& reference) {
  try {
    reference = new GKEnvelope();
  } catch (int) {
    reference = nullptr;
  }
  return reference;
}

void GKEnvelope::Release(GKEnvelope*& reference) {
  if (!reference) return;
  if (--reference->m_refCount == 0) delete reference;
  reference = nullptr;
}

// m_current points into m_values and must go with it. The channel count, range, time offset and
// end behaviour are kept, so Read resets m_channels itself.
void GKEnvelope::Clear() {
  m_keys.clear();
  m_values.clear();
  m_values.shrink_to_fit();
  m_current = nullptr;
}

// Checks the counts before anything is allocated from them; the product is taken in 64 bits so
// that it cannot wrap. The extra row is the result row: 2 channels and 3 keys give 8 floats, with
// m_current at index 6. The table must not be resized afterwards, or m_current would dangle.
bool GKEnvelope::ReadCounts(int channels, int keyCount, int64_t remaining) {
  // A key takes at least one line of at least one character.
  if (channels < 0 || channels > kMaxChannels || keyCount < 0 || keyCount > remaining ||
      (static_cast<int64_t>(keyCount) + 1) * channels > kMaxValues) {
    LogPrintf(g_game_log, "Envelope: bad channel count %d or key count %d\n", channels, keyCount);
    return false;
  }
  m_channels = channels;
  // Numbers a short line does not hold stay 0.
  m_values.assign(static_cast<size_t>(keyCount + 1) * Stride(), 0.0f);
  m_current = channels > 0 ? m_values.data() + static_cast<size_t>(keyCount) * Stride() : nullptr;
  m_keys.reserve(static_cast<size_t>(keyCount));
  return true;
}

void GKEnvelope::ReadValueLine(const char* line, float* row) const {
  const char* p = line;
  for (int c = 0; c < m_channels; ++c) {
    char* end = nullptr;
    const float value = plat::CStrToF(p, &end);
    // No number was consumed: the row's remaining channels keep the 0 they were assigned.
    if (end == p) break;
    row[c] = value;
    p = end;
  }
}

void GKEnvelope::Read(VfsFile* file) {
  Clear();
  m_channels = 0;
  if (!file) return;
  std::string line;
  if (!ReadLine(file, line)) return;
  char word[kMaxLine + 1] = "";
  // The width leaves room for the terminating zero in word.
  if (std::sscanf(line.c_str(), "%1023s", word) != 1) return;
  const bool motion = std::strcmp(word, "LWMO") == 0 || std::strcmp(word, "LWEN") == 0;
  const bool dren = std::strcmp(word, "DREN") == 0;
  if (!motion && !dren) return;

  // DREN text has no version line and is read in the version 1 layout, two lines per key.
  int version = 1;
  if (motion) version = ReadIntLine(file);
  const int channels = ReadIntLine(file);
  const int keyCount = ReadIntLine(file);
  if (motion) {
    m_minimum = m_maximum = m_timeOffset = 0.0f;
    m_endBehaviour = kHold;
  } else {
    m_minimum = ReadFloatLine(file);
    m_maximum = ReadFloatLine(file);
    m_timeOffset = ReadFloatLine(file);
  }
  // Taken after the header lines, so the key count is held against the bytes that are left for
  // keys.
  const int64_t remaining = VfsSize(file) - VfsTell(file);
  if (!ReadCounts(channels, keyCount, remaining)) {
    Clear();
    m_channels = 0;
    return;
  }

  if (version == 1) {
    // A value line without a number makes no key; the next line is taken as
    // the next value line.
    for (int i = 0; i < keyCount; ++i) {
      if (!ReadLine(file, line)) break;
      // Indexed by the keys accepted so far, not by i, so a skipped line leaves no gap between
      // keys and rows.
      float* row = m_values.data() + m_keys.size() * Stride();
      char* end = nullptr;
      plat::CStrToF(line.c_str(), &end);
      if (end == line.c_str()) continue;
      ReadValueLine(line.c_str(), row);
      // A value line at the end of the file still makes a key, at time 0 with default shape.
      if (!ReadLine(file, line)) line.clear();
      m_keys.push_back(ParseKeyLine(line));
    }
  } else if (version == 2) {
    for (int i = 0; i < keyCount; ++i) {
      if (!ReadLine(file, line)) break;
      float value = 0.0f;
      EnvelopeKey key;
      int linear = 0;
      plat::CScan(line.c_str(), "%f %f %d %f %f %f", &value, &key.time, &linear, &key.tension, &key.continuity,
                  &key.bias);
      key.spline = linear == 1 ? 0 : 1;
      // Version 2 puts value and key on one line and has a value for channel 0 only; other
      // channels stay 0.
      if (m_channels > 0) m_values[m_keys.size() * Stride()] = value;
      m_keys.push_back(key);
    }
  }

  if (dren) {
    int behaviour = 0;
    // Skips one word and reads the number after it; a missing or unknown number means hold.
    if (ReadLine(file, line)) std::sscanf(line.c_str(), "%*s %d", &behaviour);
    m_endBehaviour = behaviour >= kRepeat && behaviour <= kOscillate ? behaviour : kHold;
  }
}

float GKEnvelope::GetMaxValue(int channel) const {
  if (m_keys.empty() || channel < 0 || channel >= m_channels) return m_maximum;
  float best = KeyValues(0)[channel];
  for (int i = 1; i < KeyCount(); ++i) best = std::fmax(best, KeyValues(i)[channel]);
  return best;
}

// Only times past the last key are treated here. A time before the first key goes on to
// EvaluateAt, which yields the first key's values.
float GKEnvelope::Evaluate(float x) {
  float t = x + m_timeOffset;
  if (!m_keys.empty() && t > m_keys.back().time) {
    const float first = m_keys.front().time;
    const float last = m_keys.back().time;
    const float length = last - first;
    switch (m_endBehaviour) {
      case kReset:
        if (m_current) {
          const float value = Clamp(0.0f, m_minimum, m_maximum);
          for (int c = 0; c < m_channels; ++c) m_current[c] = value;
        }
        m_lastTime = t;
        return 0.0f;
      case kRepeat:
        // Keys all at one time have no length to repeat: hold the last.
        t = length > 0.0f ? std::fmod(t - first, length) + first : last;
        break;
      case kOscillate:
        if (length > 0.0f) {
          // One period runs forward and back, hence twice the length. With keys from 2 to 6, t = 9
          // gives u = 7, mirrored to 4 - 3 = 1, so t becomes 3.
          float u = std::fmod(t - first, 2.0f * length);
          if (u > length) u = length - (u - length);
          t = u + first;
        } else {
          t = last;
        }
        break;
      default:
        t = last;
        break;
    }
  }

  if (m_keys.empty()) {
    if (m_current) {
      for (int c = 0; c < m_channels; ++c) m_current[c] = m_minimum;
    }
    return m_minimum;
  }
  m_lastTime = x;
  if (!m_current) return 0.0f;  // keys without channels: nothing to return
  // EvaluateAt would also cope with one key, but there is nothing to interpolate.
  if (m_keys.size() == 1) {
    std::memcpy(m_current, KeyValues(0), Stride() * sizeof(float));
    return m_current[0];
  }
  EvaluateAt(t);
  return m_current[0];
}

// Needs at least one key and a result row. The segment ends at i1, the first key not before t, or
// the last key; its shape is that key's spline flag.
void GKEnvelope::EvaluateAt(float t) {
  const int count = KeyCount();
  int i = 0;
  while (i < count - 1 && m_keys[static_cast<size_t>(i)].time < t) ++i;
  const int i1 = i;
  const int i0 = i1 > 0 ? i1 - 1 : 0;
  const int ip = i0 > 0 ? i0 - 1 : 0;
  // -1 marks that no key follows the segment.
  const int in = i1 + 1 < count ? i1 + 1 : -1;
  const EnvelopeKey& k0 = m_keys[static_cast<size_t>(i0)];
  const EnvelopeKey& k1 = m_keys[static_cast<size_t>(i1)];
  const float span = k1.time - k0.time;
  // A zero span occurs when t is at or before the first key, where i0 equals i1, or when two keys
  // share a time; u = 0 then selects k0's value.
  const float u = span != 0.0f ? (t - k0.time) / span : 0.0f;

  const float* y0Row = KeyValues(i0);
  const float* y1Row = KeyValues(i1);
  if (k1.spline != 1) {
    for (int c = 0; c < m_channels; ++c) m_current[c] = y0Row[c] + (y1Row[c] - y0Row[c]) * u;
    return;
  }

  // Weights of the value differences before (a) and after (b) a key: a0 and b0 shape the tangent
  // leaving k0, a1 and b1 the one arriving at k1. With tension, continuity and bias all 0, each
  // weight is 1.
  const float a0 = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
  const float b0 = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
  const float a1 = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);
  const float b1 = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);
  // Keys stacked at one time would divide by zero: their tangent scale is 0.
  const float outSpan = i0 != 0 ? k1.time - m_keys[static_cast<size_t>(ip)].time : 0.0f;
  // Corrects the tangent for uneven key spacing. For keys at 0, 1 and 4, the segment from 1 to 4
  // has span 3 and outSpan 4, so the scale is 0.75.
  const float outScale = outSpan != 0.0f ? span / outSpan : 0.0f;
  const float inSpan = in >= 0 ? m_keys[static_cast<size_t>(in)].time - k0.time : 0.0f;
  const float inScale = inSpan != 0.0f ? span / inSpan : 0.0f;
  const float u2 = u * u;
  const float u3 = u2 * u;
  // Hermite weights: h1 and h2 blend the two values and add up to 1, h3 and h4 weigh the tangents
  // and vanish at both ends, so the curve passes through its keys. At u = 0.5 they are 0.5, 0.5,
  // 0.125 and -0.125.
  const float h2 = 3 * u2 - 2 * u3;
  const float h1 = 1 - h2;
  const float h3 = u3 - 2 * u2 + u;
  const float h4 = u3 - u2;
  const float* ypRow = KeyValues(ip);
  const float* ynRow = in >= 0 ? KeyValues(in) : nullptr;
  for (int c = 0; c < m_channels; ++c) {
    const float y0 = y0Row[c];
    const float y1 = y1Row[c];
    const float d = y1 - y0;
    // Without a key before k0, or after k1 in the next line, the only difference available is d,
    // weighted by the mean of both factors; with default shape the tangent is d itself.
    const float outgoing = i0 != 0 ? outScale * (a0 * (y0 - ypRow[c]) + b0 * d) : (a0 + b0) / 2 * d;
    const float incoming = ynRow ? inScale * (a1 * d + b1 * (ynRow[c] - y1)) : (a1 + b1) / 2 * d;
    m_current[c] = h1 * y0 + h2 * y1 + h3 * outgoing + h4 * incoming;
  }
}
