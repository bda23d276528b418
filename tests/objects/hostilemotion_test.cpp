// Received states whose velocities lie past the float range: what the base
// and ship readers make of them, and where the steps after leave the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "objects/stdship.h"
#include "objects/wgafobject.h"
#include "tests/objects/shipfixture.h"
#include "wgafnet/msgbuf.h"

using kestest::ShipTest;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool IsFinite(const Float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HostileMotionTest : public ShipTest {
 protected:
  enum Reader { kBase, kCompactShip, kFullShip };

  // A remote object of the reader's kind in the world, and a local one of
  // the same kind that writes its states.
  Object* Remote(Reader reader, uint16_t serial) {
    Object* object = Of(reader, kRemote, serial);
    object->AddToWorld(true);
    object->Release();
    return object;
  }
  Object* Of(Reader reader, uint16_t owner, uint16_t serial) {
    if (reader != kBase) {
      StdShip* ship = Ship({}, owner, serial);
      // Ships this large send their motion as whole floats.
      if (reader == kFullShip) ship->radius = 150;
      return ship;
    }
    auto* object = new WGAFObject;
    object->AddRef();
    _object record;
    record.id = MakeObjectKey(owner, serial);
    object->SetTrajectory(&record);
    return object;
  }
  EventBuf StateOf(Reader reader, const Float3& position, const Float3& velocity, const Float3& spin) {
    Object* sender = Of(reader, kLocal, 50);
    sender->position = position;
    sender->velocity = velocity;
    sender->angularVelocity = spin;
    EventBuf state;
    sender->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    sender->Release();
    return state;
  }
  // Lets the engine step; false once the object has left the world.
  bool StepsKeep(uint16_t serial, int steps) {
    for (int i = 0; i < steps; ++i) Step();
    return engine.GetObjectByID(MakeObjectKey(kRemote, serial)) != nullptr;
  }
};

TEST_F(HostileMotionTest, AVelocityPastTheFloatRangeEndsFiniteOrRemoved) {
  // Kept: read as zero, the object stays where it was put; else it is read
  // as sent and leaves the world after its first step.
  struct Case {
    Reader reader;
    Float3 velocity, spin;
    bool kept;
  } cases[] = {
      {kBase, {kInf, 0, 0}, {}, true},
      {kBase, {0, -kInf, 0}, {}, true},
      {kBase, {0, 0, 3e38f}, {}, false},
      {kBase, {1, 0, 0}, {0, kInf, 0}, true},
      {kCompactShip, {kInf, 0, 0}, {}, true},
      {kCompactShip, {0, -kInf, 0}, {}, true},
      // The compact form sends the length, whose square overflows past 1.8e19.
      {kCompactShip, {0, 0, 3e38f}, {}, true},
      {kCompactShip, {0, 0, 1e19f}, {}, false},
      {kFullShip, {kInf, 0, 0}, {}, true},
      {kFullShip, {0, -kInf, 0}, {}, true},
      {kFullShip, {0, 0, 3e38f}, {}, false},
      {kFullShip, {1, 0, 0}, {0, 0, -kInf}, true},
  };
  uint16_t serial = 10;
  for (const Case& c : cases) {
    ++serial;
    SCOPED_TRACE(testing::Message() << "reader " << c.reader << ", velocity " << c.velocity.x << " " << c.velocity.y
                                    << " " << c.velocity.z << ", spin " << c.spin.x << " " << c.spin.y << " "
                                    << c.spin.z);
    Object* object = Remote(c.reader, serial);
    EventBuf state = StateOf(c.reader, {10, 20, 30}, c.velocity, c.spin);
    log.text.clear();
    object->ReadState(&state);
    EXPECT_TRUE(IsFinite(object->velocity));
    EXPECT_TRUE(IsFinite(object->angularVelocity));
    EXPECT_EQ(Count(log.text, "past the float range, read as zero"), c.kept ? 1 : 0) << log.text;
    const bool kept = StepsKeep(serial, 3);
    EXPECT_EQ(kept, c.kept);
    if (kept) {
      EXPECT_TRUE(IsFinite(object->position));
      EXPECT_LE(std::fabs(object->position.x - 10), 1.0f);
    } else {
      EXPECT_EQ(Count(log.text, "huge position after a step"), 1) << log.text;
    }
    engine.Clear();
    engine.m_LocalOwner = kLocal;
    // Each case as a session of its own: its first lines are written again.
    engine.m_EngineLines.End(nullptr);
  }
}

TEST_F(HostileMotionTest, TheServersStateThatSentAnObjectToInfinity) {
  // A base state as received at engine time 9160.
  const uint8_t bytes[] = {0xda, 0x34, 0x10, 0x4f, 0x5f, 0xff, 0xff, 0xff, 0x5f, 0xff, 0xff, 0xfe, 0xfc, 0x7f,
                           0xff, 0xd0, 0x8e, 0xf7, 0x74, 0xee, 0xe9, 0xdd, 0xcb, 0xff, 0xff, 0xfd, 0x7f, 0xff,
                           0xff, 0xaf, 0xff, 0xff, 0xf3, 0xff, 0xff, 0xfd, 0xdd, 0xce, 0xee, 0x77, 0x70};
  engine.m_TimeMs = 9160;
  Object* object = Remote(kBase, 3);
  uint8_t copy[sizeof bytes];
  std::copy(std::begin(bytes), std::end(bytes), copy);
  EncodeBuffer state;
  state.m_buf = copy;
  state.m_size = state.m_len = sizeof bytes;
  state.m_lastbits = 5;
  state.StartRead();
  object->ReadState(&state);
  for (int i = 0; i < 20; ++i) {
    Step();
    Object* left = engine.GetObjectByID(MakeObjectKey(kRemote, 3));
    if (!left) break;
    EXPECT_TRUE(IsFinite(left->position) && !IsHugePosition(left->position)) << "step " << i;
  }
}

}  // namespace
