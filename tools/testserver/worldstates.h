#pragma once
// The object states of the loopback server's world, written as the client's
// classes read them: the class ids are the order in which the sample tree's
// data script (lua/datagen/makeobjtable_direct.lua) defines its classes.
#include <array>
#include <cstdint>

#include "wgafnet/msgbuf.h"

namespace testserver {

constexpr uint16_t kClassFighter = 0;
constexpr uint16_t kClassFreighter = 1;
constexpr uint16_t kClassStation = 2;
constexpr uint16_t kClassLaserBolt = 3;
constexpr uint16_t kClassExplosion = 4;

struct Motion {
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
  std::array<float, 4> orientation{0, 0, 0, 1};  // x, y, z, w
  std::array<float, 3> spin{};                   // angular velocity
};

// Where a motion has taken its object after seconds.
Motion After(const Motion& m, float seconds);

// A small ship's state (velocity, orientation and spin quantised), with a
// whole hull and shield, its first colour and skin, riding on nothing.
EventBuf ShipState(const Motion& m);
// A station's state: the plain motion, then its colour (sRGB).
EventBuf StationState(const Motion& m, const std::array<float, 3>& colour);
// A bolt's state: its position and velocity (it faces where it flies).
EventBuf BoltState(const Motion& m);
// The plain motion that every other class reads (explosions).
EventBuf PlainState(const Motion& m);

}  // namespace testserver
