// The ship's network state: round trips in each form, the status byte,
// the shield and colour bytes, carriers, older and cut-short states, and
// what a received status does to a remote ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "objects/stdship.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/shipfixture.h"
#include "tests/support/tempdir.h"
#include "wgafnet/msgbuf.h"

using kestest::ShipTest;

namespace {

// Both ends carry serial 3, the sender owned by kLocal and the receiver by kRemote, so a state
// written by one can be read by the other as the same ship seen from far away. States are passed
// straight from WriteState to ReadState, with no network between them.
class ShipStateTest : public ShipTest {
 protected:
  // A local ship in motion with a throttle, colour, shield and skin.
  StdShip* Sender(Entries extra = {}) {
    StdShip* ship = Ship(extra, kLocal, 3);
    ship->position = {100.5f, -20.25f, 3000};
    ship->velocity = {12.3f, -4.5f, 60};
    ship->orientation = {0.1f, 0.7f, -0.1f, 0.7f};
    // The squares already sum to 1 (0.01 + 0.49 + 0.01 + 0.49), so this takes out no more than
    // float rounding.
    NormalizeQuaternion(ship->orientation);
    ship->angularVelocity = {0.2f, -0.1f, 0.05f};
    ship->m_controls.value[ShipControls::kThrottle] = 1;
    ship->m_colorIndex = 5;
    ship->m_shieldMaxStrength = 200;
    // With a maximum of 200 this is a quarter shield, which goes out as 50 * 255 / 200 = 63.75,
    // cut to 63.
    ship->m_shieldStrength = 50;
    ship->skinIndex = 3;
    return ship;
  }
  StdShip* Receiver(Entries extra = {}) {
    StdShip* ship = Ship(extra, kRemote, 3);
    // The shield travels as a fraction of the maximum, so the receiver needs a maximum of its own
    // to turn the byte back into a strength.
    ship->m_shieldMaxStrength = 200;
    return ship;
  }
  // Returns the state rewound and ready for reading. WriteState also changes the ship: it stores
  // what it sent in deadReckoned, which several tests compare against afterwards.
  static EventBuf Written(StdShip* ship) {
    EventBuf state;
    ship->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    return state;
  }
  // Reads the state's status byte and everything before it.
  static uint8_t StatusOf(StdShip* ship) {
    // Writes a fresh state on every call, so a caller can change the ship and ask again. The
    // fields carry no tags, so the reads below must keep the order and the numeric arguments of
    // the write, or the status byte comes from the wrong place.
    EventBuf state = Written(ship);
    uint32_t time;
    state.GetInt(time, 16);
    for (int i = 0; i < 3; ++i) state.GetFloat(22);
    float x, y, z, w;
    state.GetVector(x, y, z, 24, 18, 8, 8);
    state.GetQuaternion(x, y, z, w, 19, 7);
    state.GetVector(x, y, z, 26, 18, 5, 8);
    uint8_t status = 0;
    // Checked because a short state would otherwise pass for a status of 0.
    EXPECT_TRUE(state.GetByte(status, 30));
    return status;
  }
};

// The compact form loses precision, so the receiver is compared with the sender's deadReckoned
// copy and not with its live values. If the two differed, the sender would judge its prediction
// error against something the receiver does not have.
TEST_F(ShipStateTest, ACompactStateRoundTripsAsTheSenderPredictsIt) {
  StdShip* sender = Sender();
  StdShip* receiver = Receiver();
  EventBuf state = Written(sender);
  receiver->ReadState(&state);
  // Leftover bits would mean that writer and reader disagree about the layout.
  EXPECT_FALSE(state.HasUnreadBits());

  EXPECT_EQ(receiver->position.x, 100.5f);
  EXPECT_EQ(receiver->position.z, 3000.0f);
  // What was received is what the sender's dead reckoning holds.
  const _object_position& sent = sender->deadReckoned;
  EXPECT_EQ(receiver->velocity.x, sent.velocity.x);
  EXPECT_EQ(receiver->velocity.z, sent.velocity.z);
  EXPECT_NEAR(receiver->velocity.z, 60.0f, 1.0f);
  EXPECT_EQ(receiver->orientation.y, sent.orientation.y);
  EXPECT_EQ(receiver->orientation.w, sent.orientation.w);
  EXPECT_EQ(receiver->angularVelocity.x, sent.angularVelocity.x);
  // Guards the comparisons above: had the velocity gone through unchanged, matching deadReckoned
  // would not show that quantised values are stored there. The position, in contrast, is sent
  // exactly.
  EXPECT_NE(sent.velocity.x, sender->velocity.x);  // quantised
  EXPECT_EQ(sent.position.x, sender->position.x);

  EXPECT_EQ(receiver->m_controls.value[ShipControls::kThrottle], 1.0f);
  EXPECT_EQ(receiver->m_controls.value[ShipControls::kTurbo], 0.0f);
  EXPECT_EQ(receiver->m_colorIndex, 5);
  // The sender's 50 comes back as 49: it was sent as 63, and 200 * 63 / 255 is 49.4, cut to a
  // whole number.
  EXPECT_EQ(receiver->m_shieldStrength, 200 * 63 / 255);
  EXPECT_EQ(receiver->skinIndex, 3);
  EXPECT_EQ(receiver->m_damageState.hull, 3000u);
  EXPECT_EQ(receiver->parent, nullptr);
  Drop(sender);
  Drop(receiver);
}

TEST_F(ShipStateTest, ALargeShipSendsFullFloatsAndThePreciseBlockIsExact) {
  for (const bool precise : {false, true}) {
    SCOPED_TRACE(precise);
    StdShip* sender = Sender({{"SendPreciseUpdates", precise ? "1" : "0"}});
    StdShip* receiver = Receiver({{"SendPreciseUpdates", precise ? "1" : "0"}});
    if (!precise) {
      // Both ends get the radius, so that the reader expects the form the writer used.
      sender->radius = receiver->radius = 150;  // full floats
    }
    EventBuf state = Written(sender);
    receiver->ReadState(&state);
    EXPECT_FALSE(state.HasUnreadBits());
    EXPECT_EQ(receiver->velocity.x, 12.3f);
    EXPECT_EQ(receiver->orientation.x, sender->orientation.x);
    EXPECT_EQ(receiver->angularVelocity.z, 0.05f);
    EXPECT_EQ(sender->deadReckoned.velocity.x, 12.3f);
    EXPECT_EQ(receiver->m_colorIndex, 5);
    Drop(sender);
    Drop(receiver);
  }
  // A large ship ignores the precise block: it sends floats already.
  StdShip* big = Sender({{"SendPreciseUpdates", "1"}});
  big->radius = 150;
  EventBuf state = Written(big);
  const int32_t bits = state.BitLength();
  StdShip* plain = Sender();
  plain->radius = 150;
  // Equal lengths show that the option added no bits to a large ship's state.
  EXPECT_EQ(Written(plain).BitLength(), bits);
  Drop(big);
  Drop(plain);
}

// The byte holds the controls in bits 0 and 1, the hull level in bits 2 to 6 and the scan flag in
// bit 7. Thus 0x7D is 31 << 2 for a full hull plus 1 for the throttle, 0x7E has 2 for turbo in
// place of the 1, and 0xFD adds 0x80 for the scan.
TEST_F(ShipStateTest, TheStatusByte) {
  StdShip* ship = Enter(Sender());
  EXPECT_EQ(StatusOf(ship), 0x7D);  // throttle, full hull
  // A throttle of a quarter leaves bit 0 clear, so turbo's bit shows alone.
  ship->m_controls.value[ShipControls::kThrottle] = 0.25f;
  ship->m_controls.value[ShipControls::kTurbo] = 0.5f;
  EXPECT_EQ(StatusOf(ship), 0x7E);
  ship->m_controls.value[ShipControls::kTurbo] = 0;
  ship->m_controls.value[ShipControls::kThrottle] = 1;
  ship->Do(kShipStartScan, nullptr);
  EXPECT_EQ(StatusOf(ship), 0xFD);
  // The cases fit 1 + hull * 30 / 3000, cut to a whole number: 1500 gives 16 and 2999 gives 30. So
  // the slightest damage shows as less than 31, a single point left still shows as 1 and not as a
  // wreck, and a hull above the maximum is held at 31.
  const struct { uint32_t hull, level; } levels[] = {{3000, 31}, {2999, 30}, {1500, 16}, {1, 1}, {0, 0}, {4000, 31}};
  for (const auto& l : levels) {
    ship->m_damageState.hull = l.hull;
    // The mask is needed as well as the shift, because the scan started above is still on: 0xFD >>
    // 2 is 63, and & 31 makes it 31.
    EXPECT_EQ((StatusOf(ship) >> 2) & 31, l.level) << l.hull;
  }
}

// The byte is strength * 255 / maximum, cut to a whole number and held within 0 to 255. So 300 of
// 200, which would be 382, becomes 255, and -5 becomes 0. A maximum of 0 gives 0 and must not lead
// to a division by zero.
TEST_F(ShipStateTest, TheShieldByte) {
  const struct {
    int32_t strength, maximum;
    uint8_t byte;
  } cases[] = {{50, 200, 63}, {200, 200, 255}, {0, 200, 0}, {300, 200, 255}, {10, 0, 0}, {-5, 10, 0}};
  for (const auto& c : cases) {
    StdShip* ship = Sender();
    ship->m_shieldStrength = c.strength;
    ship->m_shieldMaxStrength = c.maximum;
    EventBuf state = Written(ship);
    // The shield byte is the second-to-last byte of a state without a carrier.
    StdShip* probe = Receiver();
    // With a maximum of 255 the decoded strength is 255 * byte / 255, so the probe shows the byte
    // itself.
    probe->m_shieldMaxStrength = 255;
    probe->ReadState(&state);
    EXPECT_EQ(probe->m_shieldStrength, c.byte) << c.strength << "/" << c.maximum;
    Drop(ship);
    Drop(probe);
  }
}

// The state built here ends after the colour byte. Each field that is absent has its own fallback:
// the ship comes off its carrier, the shield goes to the receiver's maximum and the skin stays as
// it was.
TEST_F(ShipStateTest, AnOlderShorterStateKeepsNoCarrierAFullShieldAndTheSkin) {
  StdShip* carrier = Enter(Ship({}, kRemote, 50));
  StdShip* receiver = Receiver();
  // The receiver starts out carried, with a weak shield and a skin of 2, so that each fallback can
  // be told from a value left untouched or cleared.
  carrier->AddChild(receiver, {}, {});
  receiver->skinIndex = 2;
  receiver->m_shieldStrength = 10;
  EventBuf state;
  state.PutInt(static_cast<uint32_t>(engine.m_TimeMs), 16);
  for (float v : {1.0f, 2.0f, 3.0f}) state.PutFloat(v, 22);
  state.PutVector(0, 0, 5, 24, 18, 8, 8);
  state.PutQuaternion(0, 0, 0, 1, 19, 7);
  state.PutVector(0, 0, 0, 26, 18, 5, 8);
  // 0x7C is 31 << 2: a full hull, with no control bits and no scan.
  state.PutByte(0x7C, 30);
  state.PutByte(4, 0);
  state.FinishWrite();
  state.StartRead();
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->parent, nullptr);
  EXPECT_EQ(receiver->m_shieldStrength, 200);
  EXPECT_EQ(receiver->skinIndex, 2);
  EXPECT_EQ(receiver->m_colorIndex, 4);
  EXPECT_EQ(receiver->position.y, 2.0f);
  Drop(receiver);
}

// A state names its carrier by serial alone. With a matching carrier in the world the ship is
// attached at the sent offset; without one, the key is kept and the ship is filed under it until
// the carrier turns up.
TEST_F(ShipStateTest, ACarrierThatIsThereTakesTheShipElseItWaits) {
  StdShip* sender = Sender();
  StdShip* carrier = Enter(Ship({}, kLocal, 77));
  carrier->AddChild(sender, {1, 2, 3}, {});
  EventBuf state = Written(sender);
  // The state was written while the sender was still attached, so it goes on naming carrier 77.
  carrier->RemoveChild(sender);

  // The carrier's key takes the receiver's owner.
  StdShip* remoteCarrier = Enter(Ship({}, kRemote, 77));
  // Two carriers with serial 77 are in the world now, one local and one remote, so attaching to
  // the right one shows that the owner counts.
  StdShip* receiver = Receiver();
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->parent, remoteCarrier);
  EXPECT_EQ(receiver->localOffset.z, 3.0f);
  EXPECT_EQ(receiver->parentSerial, 77);
  EXPECT_EQ(receiver->parentOwner, kRemote);

  // Received again: it stays on, at the new place.
  state.StartRead();
  // The rewound buffer gives the same state again. Attaching a second time must not list the ship
  // twice among the carrier's children.
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->parent, remoteCarrier);
  EXPECT_EQ(remoteCarrier->m_children.size(), 1u);
  remoteCarrier->RemoveChild(receiver);
  Drop(receiver);

  // Without the carrier in the world the ship waits for it.
  StdShip* waiting = Ship({}, kRemote, 4);
  // The extra reference keeps the carrier alive after it leaves the world, until the Drop at the
  // end.
  remoteCarrier->AddRef();
  remoteCarrier->RemoveFromWorld();
  state.StartRead();
  waiting->ReadState(&state);
  EXPECT_EQ(waiting->parent, nullptr);
  EXPECT_TRUE(waiting->HasParentKey());
  // An assertion, because the next line dereferences what find returns.
  ASSERT_EQ(engine.m_PendingChildren.count(KeyOrder(MakeObjectKey(kRemote, 77))), 1u);
  EXPECT_EQ(engine.m_PendingChildren.find(KeyOrder(MakeObjectKey(kRemote, 77)))->second, waiting);
  Drop(waiting);
  Drop(remoteCarrier);
  Drop(sender);
}

// Serial 3 together with the receiver's owner makes the receiver's own key. Attaching would make
// the ship its own parent, and waiting would leave it filed under itself, so the carrier part has
// to be dropped altogether.
TEST_F(ShipStateTest, AStateNamingTheShipItselfAsCarrierIsIgnored) {
  EventBuf state;
  state.PutInt(static_cast<uint32_t>(engine.m_TimeMs), 16);
  for (float v : {1.0f, 2.0f, 3.0f}) state.PutFloat(v, 22);
  state.PutVector(0, 0, 0, 24, 18, 8, 8);
  state.PutQuaternion(0, 0, 0, 1, 19, 7);
  state.PutVector(0, 0, 0, 26, 18, 5, 8);
  state.PutByte(0x7C, 30);
  state.PutByte(0, 0);
  // A set bit announces the carrier part: its serial, the offset and the turn. The state ends
  // after that, with no shield or skin.
  state.PutBit(1);
  state.PutShort(3, 8);  // the receiver's own serial
  for (float v : {1.0f, 2.0f, 3.0f}) state.PutFloat(v, 22);
  state.PutQuaternion(0, 0, 0, 1, 19, 7);
  state.FinishWrite();
  state.StartRead();
  StdShip* receiver = Receiver();
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->parent, nullptr);
  EXPECT_FALSE(receiver->HasParentKey());
  EXPECT_TRUE(engine.m_PendingChildren.empty());
  Drop(receiver);
}

// The precise block and the carrier are both included so that the cuts fall in those parts too.
// The lengths run from no bytes to the whole state, each read by a fresh receiver. Nothing is
// expected of the values: the test passes if the reads return.
TEST_F(ShipStateTest, EveryCutOfAStateIsReadWithoutHarm) {
  StdShip* sender = Sender({{"SendPreciseUpdates", "1"}});
  StdShip* carrier = Enter(Ship({}, kLocal, 77));
  carrier->AddChild(sender, {1, 2, 3}, {});
  EventBuf full = Written(sender);
  carrier->RemoveChild(sender);
  for (int32_t bytes = 0; bytes <= full.m_len; ++bytes) {
    // The buffer is made at least one byte large, while m_len below still says 0 for the empty
    // cut.
    GKHandle<BufferedEncodeBuffer> cut = CreateBufferedEncodeBuffer(std::max(bytes, 1));
    std::memcpy(cut->m_buf, full.m_buf, static_cast<size_t>(bytes));
    cut->m_len = bytes;
    cut->StartRead();
    StdShip* receiver = Receiver({{"SendPreciseUpdates", "1"}});
    receiver->ReadState(cut.Get());
    Drop(receiver);
  }
  // A cut long enough to name the carrier finds just the local 77 and not a remote one, so its
  // receiver may have been filed as waiting.
  engine.ClearPendingChildren();
  Drop(sender);
}

// ApplyStatus is called directly with a status and a shield byte. The checks build on each other:
// the ship keeps its hull, shield and scan from one call to the next, and whether an event is sent
// depends on what changed since the last one.
TEST_F(ShipStateTest, AReceivedStatusShowsTheHullShieldScanAndReports) {
  auto* shieldMesh = new GKMesh;
  // The added reference goes to the registry, and the Release that follows gives up the test's
  // own.
  RegisterMesh(shieldMesh->AddRef(), "hull_hull");
  shieldMesh->Release();
  StdShip* ship = Enter(Receiver({{"ShieldMaxStrength", "200"}}));

  ship->ApplyStatus(16 << 2, 200);
  // Level 16 is turned back by the reverse of the sender's rule: (16 - 1) * 3000 / 30 = 1500.
  EXPECT_EQ(ship->m_damageState.hull, 1500u);
  // With both control bits clear the throttle is shown as 0.4, not as 0.
  EXPECT_EQ(ship->m_controls.value[ShipControls::kThrottle], 0.4f);
  auto status = client.Of(kShipStatusEvent);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].values[0], kRemote);
  EXPECT_EQ(status[0].values[1], 3);
  // The hull is reported in per cent: 1500 of 3000.
  EXPECT_EQ(status[0].values[2], 50);
  EXPECT_EQ(status[0].values[3], 200);

  // Nothing new: no event. A lower shield flashes and reports.
  ship->ApplyStatus(16 << 2, 200);
  EXPECT_EQ(client.Of(kShipStatusEvent).size(), 1u);
  // The hull level is the same as before, so the second event comes from the shield byte falling
  // from 200 to 120. Both control bits are set, giving full turbo and full throttle.
  ship->ApplyStatus((16 << 2) | 0x03, 120);
  EXPECT_EQ(client.Of(kShipStatusEvent).size(), 2u);
  EXPECT_EQ(ship->m_shieldMesh->m_parent, ship->mesh);
  EXPECT_EQ(ship->m_controls.value[ShipControls::kTurbo], 1.0f);
  EXPECT_EQ(ship->m_controls.value[ShipControls::kThrottle], 1.0f);
  ship->ApplyStatus(16 << 2, 0);
  // At a shield of 0 the flash is taken off the ship even though the value has just dropped.
  EXPECT_EQ(ship->m_shieldMesh->m_parent, nullptr);

  ship->ApplyStatus(31 << 2, 0);
  EXPECT_EQ(ship->m_damageState.hull, 3000u);
  ship->ApplyStatus(0, 0);
  EXPECT_EQ(ship->m_damageState.hull, 0u);
  float seconds = 1;
  ship->Do(kShipSetInvulnerable, &seconds);
  // The same status brought the hull to 0 a moment ago. While the ship is invulnerable a level of
  // 0 is taken as a full hull.
  ship->ApplyStatus(0, 0);
  EXPECT_EQ(ship->m_damageState.hull, 3000u);
  seconds = 0;
  ship->Do(kShipSetInvulnerable, &seconds);

  // The scan bit starts the sweep on the ship's mesh.
  ship->ApplyStatus(0x80 | (31 << 2), 0);
  // Bit 7 alone decides: setting it starts the scan and the next status without it ends the scan.
  EXPECT_EQ(ship->m_scanning, 1);
  ASSERT_NE(ship->m_scannerEffect, nullptr);
  EXPECT_EQ(ship->m_scannerEffect->m_parent, ship->mesh);
  EXPECT_EQ(ship->m_scannerEffect->m_post, 0);
  ship->ApplyStatus(31 << 2, 0);
  EXPECT_EQ(ship->m_scanning, 0);
}

// With no hit points, a percentage or a level would divide by zero. The report must give 0 per
// cent, while the level is that of a full hull.
TEST_F(ShipStateTest, AClassOfNoHitPointsReportsZero) {
  StdShip* ship = Enter(Receiver({{"HitPoints", "0"}}));
  ship->ApplyStatus(16 << 2, 0);
  EXPECT_EQ(ship->m_damageState.hull, 0u);
  const auto status = client.Of(kShipStatusEvent);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].values[2], 0);
  EXPECT_EQ(ship->HullLevel(), 31u);  // no hull to lose
  // Nothing is checked after this call; it must merely cope with a maximum of 0.
  ship->UpdateDamageEffects();
}

// Colour numbers count from 0 and the Lua table from 1, so colour 5, which Sender sets, is entry
// 6.
TEST_F(ShipStateTest, TheColourByteSetsTheMeshColour) {
  kestest::TempDir dir;
  // The palette is read by a relative path, so the working directory has to be the one that holds
  // it.
  kestest::ScopedChdir cd(dir.path());
  // Colour 5 of six is blue, the others red.
  dir.write("lua/dat/shippalette.lua",
            "ShipPalette = {} for i = 1, 6 do ShipPalette[i] = gvector(1, 0, 0) end\n"
            "ShipPalette[6] = gvector(0, 0, 1)\n");
  kestest::ScriptAnswers answers;
  StdShip* sender = Sender();
  StdShip* receiver = Receiver();
  EventBuf state = Written(sender);
  receiver->ReadState(&state);
  EXPECT_EQ(receiver->mesh->m_color[2], 1.0f);
  EXPECT_EQ(receiver->mesh->m_color[0], 0.0f);
  Drop(sender);
  Drop(receiver);
}

// The first start fixes the scanner's place for good. From then on starting and stopping attach
// the same effect again or let it run out, and m_post is -1 whenever it is off the ship.
TEST_F(ShipStateTest, TheScannerIsPlacedOnceAndRunsItsCourse) {
  StdShip* ship = Enter(Ship({{"NumPowerCellPorts", "3"}}));
  ship->Do(kShipStartScan, nullptr);
  ASSERT_NE(ship->m_scannerEffect, nullptr);
  EXPECT_FLOAT_EQ(ship->m_scannerEffect->m_pos.z, 0.2f);  // the third port
  EXPECT_EQ(ship->m_scannerEffect->m_sweepRadius, 300.0f);
  EXPECT_EQ(ship->m_scannerEffect->m_arc, 80.0f);
  EXPECT_EQ(ship->m_scannerEffect->m_nod, 20.0f);
  EXPECT_TRUE(ship->ScannerAttached());
  EXPECT_TRUE(engine.m_UpdateQueue.count(ship));

  // A later start keeps the first place.
  const float at[3] = {9, 9, 9};
  ship->Do(kShipStopScan, nullptr);
  EXPECT_EQ(ship->m_scanning, 0);
  EXPECT_TRUE(ship->ScannerAttached());  // stopping leaves the sweep to end itself
  ship->mesh->Update(1.0f);              // one nod: it takes itself away
  EXPECT_FALSE(ship->ScannerAttached());
  EXPECT_EQ(ship->m_scannerEffect->m_post, -1);
  // The point passed here is ignored: the place stays at 0.2 and does not become 9.
  ship->Do(kShipStartScan, const_cast<float*>(at));
  EXPECT_TRUE(ship->ScannerAttached());
  EXPECT_FLOAT_EQ(ship->m_scannerEffect->m_pos.z, 0.2f);
  // The phase starts from 0 again; otherwise the finished nod would end the new sweep at once.
  EXPECT_EQ(ship->m_scannerEffect->m_nodPhase, 0.0f);

  // Leaving the world takes it down.
  ship->AddRef();
  // The reference taken just before lets the ship be inspected once the world has let go of it.
  ship->RemoveFromWorld();
  EXPECT_FALSE(ship->ScannerAttached());
  EXPECT_EQ(ship->m_scannerEffect->m_post, -1);
  Drop(ship);
}

// The error is measured against deadReckoned, in the precision of the form in use. Otherwise
// rounding alone would count as an error, and a ship at rest would seem to have drifted.
TEST_F(ShipStateTest, APredictionErrorComparesWhatTheCompactStateCanSay) {
  StdShip* ship = Enter(Sender());
  // With no motion there is nothing to extrapolate, which leaves the orientation's rounding as the
  // one possible difference.
  ship->velocity = {};
  ship->angularVelocity = {};
  EventBuf state = Written(ship);
  // At rest, the quantised orientation it sent is all the receiver knows.
  EXPECT_EQ(ship->PredictionError(), 0.0f);
  ship->radius = 150;
  // The squared radius is stored separately and has to be changed along with the radius. No new
  // state is written, so the exact orientation is now compared with the rounded one sent before,
  // and the difference shows.
  ship->radiusSquared = 150 * 150;
  EXPECT_GT(ship->PredictionError(), 0.0f);
}

}  // namespace
