#include "tools/testserver/worldstates.h"

#include <cmath>

namespace testserver {

namespace {

enum Context : int {
  kTime = 16,
  kOrientation = 19,
  kColour = 20,
  kPosition = 22,
  kVelocity = 24,
  kSpin = 26,
  kDirection = 18,
  kStatus = 30,
  kByte = 0,
};

// This server keeps no clock in common with the client. A state stamped
// with the latest time the client still reads as ahead of its own is taken
// as it stands when it arrives, neither moved on nor back.
constexpr uint32_t kStateTime = 0x7FFFFFFF;
constexpr uint32_t kWholeHull = 31 << 2;

void PutFloats(EventBuf& b, const float* v, int n, int context) {
  for (int i = 0; i < n; ++i) b.PutFloat(v[i], context);
}

void PutPlainMotion(EventBuf& b, const Motion& m) {
  b.PutInt(kStateTime, kTime);
  PutFloats(b, m.position.data(), 3, kPosition);
  PutFloats(b, m.velocity.data(), 3, kVelocity);
  PutFloats(b, m.orientation.data(), 4, kOrientation);
  PutFloats(b, m.spin.data(), 3, kSpin);
}

}  // namespace

Motion After(const Motion& m, float seconds) {
  Motion moved = m;
  for (int i = 0; i < 3; ++i) moved.position[i] += m.velocity[i] * seconds;
  // The turn of the spin over the time, about the spin's axis, after the
  // orientation.
  const float rate = std::sqrt(m.spin[0] * m.spin[0] + m.spin[1] * m.spin[1] + m.spin[2] * m.spin[2]);
  if (rate > 0) {
    const float half = 0.5f * rate * seconds, s = std::sin(half) / rate;
    const std::array<float, 4> d = {m.spin[0] * s, m.spin[1] * s, m.spin[2] * s, std::cos(half)};
    const std::array<float, 4>& q = m.orientation;
    moved.orientation = {d[3] * q[0] + d[0] * q[3] + d[1] * q[2] - d[2] * q[1],
                         d[3] * q[1] - d[0] * q[2] + d[1] * q[3] + d[2] * q[0],
                         d[3] * q[2] + d[0] * q[1] - d[1] * q[0] + d[2] * q[3],
                         d[3] * q[3] - d[0] * q[0] - d[1] * q[1] - d[2] * q[2]};
  }
  return moved;
}

EventBuf ShipState(const Motion& m) {
  EventBuf b;
  b.PutInt(kStateTime, kTime);
  PutFloats(b, m.position.data(), 3, kPosition);
  b.PutVector(m.velocity[0], m.velocity[1], m.velocity[2], kVelocity, kDirection, 8, 8);
  b.PutQuaternion(m.orientation[0], m.orientation[1], m.orientation[2], m.orientation[3], kOrientation, 7);
  b.PutVector(m.spin[0], m.spin[1], m.spin[2], kSpin, kDirection, 5, 8);
  b.PutByte(kWholeHull, kStatus);
  b.PutByte(0, kByte);  // colour
  b.PutBit(0);          // no carrier
  b.PutByte(0, kByte);  // shield (the ships have none)
  b.PutByte(0, kByte);  // skin
  b.FinishWrite();
  return b;
}

EventBuf StationState(const Motion& m, const std::array<float, 3>& colour) {
  EventBuf b;
  PutPlainMotion(b, m);
  PutFloats(b, colour.data(), 3, kColour);
  b.FinishWrite();
  return b;
}

EventBuf BoltState(const Motion& m) {
  EventBuf b;
  b.PutInt(kStateTime, kTime);
  PutFloats(b, m.position.data(), 3, kPosition);
  b.PutVector(m.velocity[0], m.velocity[1], m.velocity[2], kVelocity, kDirection, 16, 8);
  b.FinishWrite();
  return b;
}

EventBuf PlainState(const Motion& m) {
  EventBuf b;
  PutPlainMotion(b, m);
  b.FinishWrite();
  return b;
}

}  // namespace testserver
