// The ship's network state: its compact motion, a status byte carrying the
// controls, the hull level and the scanner, its colour, the carrier it
// rides on, its shield and its skin; and what a received state does.
#include <algorithm>
#include <cstdint>

#include "client/base/eventbaseclient.h"
#include "objects/statefloats.h"
#include "objects/stdship.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

// WriteState and ReadState have to name the same context for the same field, or the two ends
// decode differently.
enum ShipStateContext : int {
  kDirectionContext = 18,
  kStatusContext = 30,
  kByteContext = 0,
  kParentSerialContext = 8,
};
constexpr int kVelocityLengthBits = 8;
constexpr int kSpinLengthBits = 5;
constexpr int kDirectionBits = 8;
constexpr int kOrientationBits = 7;
// Ships at least this large send their motion as full floats.
constexpr float kCompactRadius = 100.0f;
constexpr uint32_t kFullHullLevel = 31;
constexpr uint8_t kThrottleBit = 0x01;
constexpr uint8_t kTurboBit = 0x02;
constexpr uint8_t kScannerBit = 0x80;
constexpr float kThrottleShown = 0.25f;
// The throttle a remote ship shows without the throttle bit.
constexpr float kIdleThrottle = 0.4f;
constexpr int kSetSkin = 116;

}  // namespace

// Squeezes the hull into five bits. Equality is tested first, so level 31 is kept for a whole hull
// and a ship with both values at 0 reads as full without a division. The 1 added keeps a nearly
// dead ship apart from a dead one: of 3000, a hull of 1 gives 1, 1500 gives 16 and 2999 gives 30.
uint32_t StdShip::HullLevel() const {
  const uint64_t hull = m_damageState.hull;
  const uint64_t maxHull = m_damageState.maxHull;
  if (hull == maxHull) return kFullHullLevel;
  if (hull == 0) return 0;
  // A hull above its maximum still reads as whole, within the five bits.
  return static_cast<uint32_t>(std::min<uint64_t>(hull * 30 / maxHull + 1, kFullHullLevel));
}

// Writes the fields in the order in which ReadState takes them, so a change here needs the same
// change there. Alongside, it keeps in the dead-reckoned state the motion as the receiver will
// decode it, which PredictionError later measures against. The dead reckoning is reset even when
// there is no buffer.
void StdShip::WriteState(EncodeBuffer* buffer) {
  ResetDeadReckoning();
  if (!buffer) return;
  _object_position& sent = deadReckoned;
  FieldWriter out(*buffer);
  out.Int(static_cast<uint32_t>(EngineNowMs()), kStateTimeContext);
  PutFloats(out, position, kStatePositionContext);
  // The choice of format is not sent: both ends derive it from the radius, so they must agree on
  // the ship's size.
  const bool compact = radius < kCompactRadius;
  if (compact) {
    // The trailing pointers take back the rounded values, so that dead reckoning starts from what
    // was sent and not from the exact motion.
    out.Vector(velocity.x, velocity.y, velocity.z, kStateVelocityContext, kDirectionContext, kVelocityLengthBits,
               kDirectionBits, &sent.velocity.x, &sent.velocity.y, &sent.velocity.z);
    out.Quaternion(orientation.x, orientation.y, orientation.z, orientation.w, kStateOrientationContext,
                   kOrientationBits, &sent.orientation.x, &sent.orientation.y, &sent.orientation.z,
                   &sent.orientation.w);
    out.Vector(angularVelocity.x, angularVelocity.y, angularVelocity.z, kStateAngularVelocityContext, kDirectionContext,
               kSpinLengthBits, kDirectionBits, &sent.angularVelocity.x, &sent.angularVelocity.y,
               &sent.angularVelocity.z);
  } else {
    PutFloats(out, velocity, kStateVelocityContext);
    PutFloats(out, orientation, kStateOrientationContext);
    PutFloats(out, angularVelocity, kStateAngularVelocityContext);
  }

  const float* c = m_controls.value;
  // The level sits in bits 2 to 6, between the two control bits and the scanner bit. Level 16 with
  // the throttle bit gives 65, and with the scanner bit as well 193.
  uint32_t status = HullLevel() << 2;
  if (c[ShipControls::kThrottle] > kThrottleShown) status |= kThrottleBit;
  if (c[ShipControls::kTurbo] != 0) status |= kTurboBit;
  if (ScannerAttached()) status |= kScannerBit;
  out.Byte(status, kStatusContext);
  out.Byte(static_cast<uint32_t>(m_colorIndex), kByteContext);

  out.Bit(parent != nullptr);
  if (parent) {
    out.Short(parent->Serial(), kParentSerialContext);
    PutFloats(out, localOffset, kStatePositionContext);
    out.Quaternion(localOrientation.x, localOrientation.y, localOrientation.z, localOrientation.w,
                   kStateOrientationContext, kOrientationBits);
  }

  int64_t shield = 0;
  if (m_shieldMaxStrength > 0) {
    // Sent as a share of the maximum in 255 steps, rounded down: 50 of 200 goes out as 63 and is
    // read back as 49. The product is taken in 64 bits.
    shield = std::clamp<int64_t>(int64_t{m_shieldStrength} * 255 / m_shieldMaxStrength, 0, 255);
  }
  out.Byte(static_cast<uint32_t>(shield), kByteContext);
  out.Byte(static_cast<uint32_t>(skinIndex), kByteContext);

  // The exact motion follows at the very end, so a reader not expecting it can stop before it. The
  // dead-reckoned values are then replaced, because the receiver now has the exact ones.
  if (m_sendPreciseUpdates && compact) {
    PutFloats(out, velocity, kStateVelocityContext);
    PutFloats(out, orientation, kStateOrientationContext);
    PutFloats(out, angularVelocity, kStateAngularVelocityContext);
    sent.velocity = velocity;
    sent.orientation = orientation;
    sent.angularVelocity = angularVelocity;
  }
}

// Decodes the whole state into a local record first, moves it forward by its age, and only then
// applies it to the ship. After the motion come the carrier, then the status and shield. The
// fields after the colour are read only while bits remain, and what is absent keeps the defaults
// set here.
void StdShip::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  _object_position record;
  uint32_t time = 0;
  FieldReader in(*buffer);
  in.Int(time, kStateTimeContext);
  record.time = static_cast<int32_t>(time);
  record.position = GetFloats(in, kStatePositionContext);
  const bool compact = radius < kCompactRadius;
  if (compact) {
    Float3& v = record.velocity;
    in.Vector(v.x, v.y, v.z, kStateVelocityContext, kDirectionContext, kVelocityLengthBits, kDirectionBits);
    Quat& q = record.orientation;
    in.Quaternion(q.x, q.y, q.z, q.w, kStateOrientationContext, kOrientationBits);
    Float3& w = record.angularVelocity;
    in.Vector(w.x, w.y, w.z, kStateAngularVelocityContext, kDirectionContext, kSpinLengthBits, kDirectionBits);
  } else {
    record.velocity = GetFloats(in, kStateVelocityContext);
    record.orientation = GetQuatFloats(in, kStateOrientationContext);
    record.angularVelocity = GetFloats(in, kStateAngularVelocityContext);
  }

  uint8_t status = 0;
  in.Byte(status, kStatusContext);
  uint8_t colour = 0;
  if (in.Byte(colour, kByteContext) && colour != m_colorIndex) SetColor(colour);

  // An older server's state ends here: no carrier, a full shield, the same skin.
  bool carried = false;
  uint16_t carrierSerial = 0;
  Float3 offset;
  Quat turn;
  int32_t shield = m_shieldMaxStrength;
  if (in.HasUnreadBits()) {
    if (in.Bit() != 0) {
      // A serial of 0 means no carrier, but the offset and turn are still read, because the fields
      // after them would otherwise be taken from the wrong place.
      carried = in.Short(carrierSerial, kParentSerialContext) && carrierSerial != 0;
      offset = GetFloats(in, kStatePositionContext);
      in.Quaternion(turn.x, turn.y, turn.z, turn.w, kStateOrientationContext, kOrientationBits);
    }
  }
  uint8_t byte = 0;
  if (in.HasUnreadBits() && in.Byte(byte, kByteContext)) {
    shield = static_cast<int32_t>(int64_t{m_shieldMaxStrength} * byte / 255);
  }
  // The skin is changed only when it differs, through the object command, so a repeated state does
  // not set it again.
  if (in.HasUnreadBits() && in.Byte(byte, kByteContext) && byte != skinIndex) {
    int32_t skin = byte;
    Do(kSetSkin, &skin);
  }
  if (m_sendPreciseUpdates && compact && in.HasUnreadBits()) {
    record.velocity = GetFloats(in, kStateVelocityContext);
    record.orientation = GetQuatFloats(in, kStateOrientationContext);
    record.angularVelocity = GetFloats(in, kStateAngularVelocityContext);
  }
  // Has to come before the extrapolation and ApplyState, so that NaN or infinite values from the
  // buffer do not spread into the ship's motion.
  ZeroNonFiniteMotion(record);

  const int32_t now = EngineNowMs();
  // Subtracting as unsigned gives the right age even when the millisecond clock has wrapped in
  // between, and avoids signed overflow.
  const int32_t ageMs = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(record.time));
  const float seconds = static_cast<float>(ageMs) / 1000.0f;
  // Carries the motion from the time of sending to now. A state sent at 1000 and read at 1250 is
  // 0.25 seconds old, so a velocity of 40 moves it by 10. A state that seems to come from the
  // future is used as it stands.
  if (seconds > 0) {
    record.position = record.position + record.velocity * seconds;
    record.orientation.IntegrateAngularVelocity(record.angularVelocity * seconds);
  }
  rotationValid = 0;
  inertiaValid = 0;
  record.time = now;
  ApplyState(record);
  // The first state received also fills the previous one, so there is a valid pair from then on.
  if (!previousValid) {
    KeepPreviousState();
    previousValid = 1;
  }

  // Only the serial is sent; the carrier is taken to have the same owner as this ship. A key equal
  // to the ship's own is refused below, as a ship cannot ride on itself.
  const ObjectKey carrierKey = MakeObjectKey(Owner(), carrierSerial);
  if (carried && carrierKey != id) {
    parentOwner = Owner();
    parentSerial = carrierSerial;
    localOffset = offset;
    localOrientation = turn;
    Object* carrier = g_object_engine ? g_object_engine->GetObjectByID(carrierKey) : nullptr;
    // The old carrier is left before joining another, and also when the new one is not in the
    // world yet.
    if (parent && parent != carrier) parent->RemoveChild(this);
    if (carrier && parent == carrier) {
      // Already riding on it: only the place on it changes.
      auto link = carrier->m_children.find(KeyOrder(id));
      // The carrier keeps its own copy of the place in its child link, so that has to change along
      // with localOffset and localOrientation.
      if (link != carrier->m_children.end() && link->second.child == this) {
        link->second.localOffset = offset;
        link->second.localOrientation = turn;
      }
    } else if (carrier) {
      carrier->AddChild(this, offset, turn);
    } else if (g_object_engine) {
      // The carrier's state may arrive after this one, so the ship is noted as a child waiting for
      // that key.
      g_object_engine->AddPendingChild(this, carrierKey);
    }
  } else {
    if (parent) parent->RemoveChild(this);
    parentOwner = 0;
    parentSerial = 0;
  }

  ApplyStatus(status, shield);
  // Runs after ApplyStatus, which sets the strength outright, and adds what the shield regained
  // during the state's age.
  RegenerateShield(seconds);
}

void StdShip::ApplyStatus(uint8_t status, int32_t shield) {
  m_controls.value[ShipControls::kTurbo] = (status & kTurboBit) ? 1.0f : 0.0f;
  m_controls.value[ShipControls::kThrottle] = (status & kThrottleBit) ? 1.0f : kIdleThrottle;
  const bool shieldChanged = shield != m_shieldStrength;
  // The old strength is still needed here: a drop that leaves some shield reads as a hit and
  // flashes the mesh, so the new value is stored only afterwards.
  if (shield > 0 && shield < m_shieldStrength) {
    FlashShield();
  } else if (shield == 0) {
    HideShield();
  }
  m_shieldStrength = shield;

  const uint32_t level = (status >> 2) & kFullHullLevel;
  const uint64_t maxHull = m_damageState.maxHull;
  // Only level 31 gives the full hull back; lower levels are an approximation in 32nds. Of 3000,
  // level 16 gives 1500 and level 30 gives 2812, so a damaged ship does not look whole.
  m_damageState.hull = m_invulnerableTime > 0 || level == kFullHullLevel
                           ? m_damageState.maxHull
                           : static_cast<uint32_t>(uint64_t{level} * maxHull / 32);
  if (TheEventClient) {
    // A class of no hit points reports 0 rather than divide by it.
    const int32_t percent = maxHull ? static_cast<int32_t>(uint64_t{m_damageState.hull} * 100 / maxHull) : 0;
    // States repeat often, so scripts hear only of changes. The stored percentage starts at -1,
    // which no real value equals, so the first state is reported.
    if (percent != m_reportedHullPercent || shieldChanged) {
      m_reportedHullPercent = percent;
      SendStatusEvent(percent);
    }
  }
  if (status & kScannerBit) StartScan(nullptr);
  m_scanning = (status & kScannerBit) ? 1 : 0;
  // Comes last because it reads the hull set above.
  UpdateDamageEffects();
}

// Measures how far the receivers' guess has drifted from the real motion, weighted by the step.
// Each call advances the dead-reckoned state by one step, so it must run once per step. Large
// ships send full floats and use the base version.
float StdShip::PredictionError() {
  if (radius >= kCompactRadius) return WGAFObject::PredictionError();
  const float step = EngineStepSeconds();
  deadReckoned.Advance(step);
  // The orientation as the compact state would send it.
  Quat sent;
  // The present orientation is rounded as in the compact state, so that rounding alone does not
  // count as drift.
  QuantizeQuaternion(orientation.x, orientation.y, orientation.z, orientation.w, sent.x, sent.y, sent.z, sent.w,
                     kOrientationBits);
  // The turn is weighted by the squared radius, which puts it on the scale of a squared distance:
  // the same turn moves the hull of a bigger ship further.
  return step * (LengthSquared(deadReckoned.position - position) +
                 radiusSquared * OrientationDistanceSquared(deadReckoned.orientation, sent));
}
