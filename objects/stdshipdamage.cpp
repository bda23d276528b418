// The ship's damage: what a hit or a repair does to its shield and sides,
// what it tells the server and the scripts, its explosion and the damage
// effects that show the hull's state.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/base/eventbaseclient.h"
#include "client/base/sessioncvars.h"
#include "objects/addon.h"
#include "objects/addonshared.h"
#include "objects/clientqueryhooks.h"
#include "objects/stdship.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

// The coding contexts of the damage event's fields.
enum DamageEventContext : int {
  // Each field is written under one of these context numbers, and the reading side has to use the
  // same number for the same field.
  kCodeContext = 2,
  kVectorLengthContext = 24,
  kVectorDirectionContext = 18,
  kOwnerContext = 7,
  kClassContext = 10,
  kPointsContext = 0,
  kSerialContext = 8,
  kCharacterContext = 0,
};
constexpr int kVectorBits = 8;
constexpr uint32_t kDamageEventDestination = 0x80000000;
// A collision of fewer points does nothing.
constexpr uint32_t kCollisionThreshold = 6;
// The share of the impact's cube that becomes collision damage.
constexpr float kCollisionDamageScale = 0.0005f;
// A hull above this share of its maximum shows no damage effect.
constexpr float kIntactShare = 0.7f;
constexpr int32_t kIntactLevel = 7;
// Asked of the damage's source: the character who placed it.
constexpr int kGetPlacerCharacter = 108;
// Has to stay equal to kShipGetShield, since the carrier asked may itself be a StdShip.
constexpr int kGetShield = 95;

// The magnitude's whole part, held to 32 bits (NaN gives 0).
uint32_t WholeMagnitude(float value) {
  const float magnitude = std::fabs(value);
  // The negated test also catches NaN, for which each comparison is false. Fractions are dropped,
  // so 0.9 counts as 0 and 5.9 as 5.
  if (!(magnitude >= 1.0f)) return 0;
  // Converting a float beyond the range of uint32_t is undefined behaviour, so large and infinite
  // values are capped before the cast.
  if (magnitude >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(magnitude);
}

// The test is made by subtraction, which cannot wrap, so a sum past 32 bits stays at the maximum
// rather than starting again near 0.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// Takes up to points off the side; answers what is left of points.
uint32_t Repair(uint32_t& side, uint32_t points) {
  const uint32_t taken = std::min(side, points);
  side -= taken;
  return points - taken;
}

}  // namespace

// Turns a damage record into changes of the shield and the six side counters, then derives the
// hull from them. The sides count damage taken, so repair lowers them and hits raise them. The
// steps depend on each other: modifiers scale the vector, the shield takes its part, the rest
// lands on the sides, and only then are the hull, the server event, the explosion and the effects
// worked out.
void StdShip::ApplyDamage(const DamageRecord& record) {
  if (!IsLocalObject(*this)) return;
  float v[3] = {record.amount[0], record.amount[1], record.amount[2]};
  // Invulnerability turns away repairs as well as damage.
  if ((v[0] == 0 && v[1] == 0 && v[2] == 0) || m_invulnerableTime > 0 || shapeKind == 0) return;
  const bool damage = record.kind == kDamageKind;
  if (damage && record.damageType >= kCollisionDamage && record.damageType <= kEnergyDamage) {
    const float modifier = m_damageModifiers[record.damageType];
    for (float& c : v) c *= modifier;
  }
  uint32_t points = 0;
  // Each component is cut to whole points before adding, so a vector of 1.9, 1.9, 1.9 makes 3
  // points, not 5.
  for (float c : v) points = SaturatingAdd(points, WholeMagnitude(c));
  if (points == 0 || (points < kCollisionThreshold && record.damageType == kCollisionDamage)) return;

  Object* source = record.source;
  // An explosion below may take the world's reference.
  AddRef();
  if (!damage) {
    uint32_t left = points;
    // Repair is spent side by side in this fixed order until it runs out. With 50 points, 30 on
    // posZ and 40 on posY, posZ drops to 0 and posY to 20, and the other sides get nothing.
    for (uint32_t* side : {&m_damageState.posZ, &m_damageState.posY, &m_damageState.negZ, &m_damageState.posX,
                           &m_damageState.negX, &m_damageState.negY}) {
      left = Repair(*side, left);
    }
  } else {
    if (!g_cvars.sFriendlyFire && source && ClientQueries().isTeammate(source->Owner(), Owner())) {
      // This early way out has to give back the reference taken above.
      Release();
      return;
    }
    // A hit with no source, or from a source of category 0, is booked to the ship's own owner.
    m_lastAttackerOwner = !source || source->category == 0 ? Owner() : source->Owner();
    m_lastAttackerClass = source ? static_cast<int32_t>(static_cast<uint32_t>(source->classId) & 0x7FFF) : 0;
    if (TheEventClient) {
      int32_t attacked[4] = {m_lastAttackerOwner, source ? source->Serial() : 0, 1, 0};
      // Sent before the shield is looked at, so scripts hear of an attack even when the shield
      // holds all of it.
      TheEventClient->LocalEvent(kShipAttackedEvent, attacked);
    }

    if (m_shieldStrength > 0) {
      const int32_t oldShield = m_shieldStrength;
      // The difference is taken in 64 bits, as points can exceed what int32_t holds.
      const int64_t remaining = int64_t{oldShield} - int64_t{points};
      if (remaining > 0) {
        m_shieldStrength = static_cast<int32_t>(remaining);
        FlashShield();
        v[0] = v[1] = v[2] = 0;
      } else {
        m_shieldStrength = 0;
        // What the shield could not hold reaches the sides.
        const float share = static_cast<float>(points - static_cast<uint32_t>(oldShield)) / static_cast<float>(points);
        // Scaling keeps the direction of the hit. A shield of 30 hit by 80, -40, 0 (120 points)
        // lets 90 through, a share of 0.75, so the sides receive 60 and -30: posX grows by 60 and
        // negY by 30.
        for (float& c : v) c *= share;
        HideShield();
      }
    }

    int32_t parentShield = 0;
    // A carrier that does not answer the command counts as having no shield.
    if (parent && parent->Do(kGetShield, &parentShield) && parentShield > 0) {
      // The carrier's shield takes the hit. What it would lose is not
      // given back to it.
      v[0] = v[1] = v[2] = 0;
    } else {
      // The sign of a component picks which of the two opposite sides is hit; the counter itself
      // only takes the magnitude.
      uint32_t& x = v[0] < 0 ? m_damageState.negX : m_damageState.posX;
      x = SaturatingAdd(x, WholeMagnitude(v[0]));
      uint32_t& y = v[1] < 0 ? m_damageState.negY : m_damageState.posY;
      y = SaturatingAdd(y, WholeMagnitude(v[1]));
      uint32_t& z = v[2] < 0 ? m_damageState.negZ : m_damageState.posZ;
      z = SaturatingAdd(z, WholeMagnitude(v[2]));
    }
  }

  // Summed in 64 bits, since six 32-bit counters can overflow 32. With 3000 hit points and sides
  // of 1000 and 500, the hull is 1500.
  const uint64_t taken = uint64_t{m_damageState.negZ} + m_damageState.posZ + m_damageState.posX + m_damageState.negX +
                         m_damageState.negY + m_damageState.posY;
  const uint64_t hitPoints = static_cast<uint32_t>(m_hitPoints);
  m_damageState.hull = taken >= hitPoints ? 0 : static_cast<uint32_t>(hitPoints - taken);

  // The vector tells what is left after the shields, while points is still the full hit before
  // them.
  if (TheEventClient) SendDamageEvent(v, damage, points, source);
  QueueStateUpdate();
  if (genericType == 0 && m_damageState.hull == 0) DestroyShip();
  UpdateDamageEffects();
  Release();
}

void StdShip::SendDamageEvent(const float vector[3], bool damage, uint32_t points, Object* source) {
  int32_t character = 0;
  // A source that does not handle the query may have touched the variable, so it is set back to 0.
  if (source && !source->Do(kGetPlacerCharacter, &character)) character = 0;
  EventBuf event;
  {
    FieldWriter out(event);
    out.Byte(kShipDamageEventCode, kCodeContext);
    out.Vector(vector[0], vector[1], vector[2], kVectorLengthContext, kVectorDirectionContext, kVectorBits,
               kVectorBits);
    out.Bit(damage);
    out.Short(m_lastAttackerOwner, kOwnerContext);
    out.Short(static_cast<uint32_t>(m_lastAttackerClass) & 0xFFFF, kClassContext);
    out.Int(points, kPointsContext);
    out.Short(Serial(), kSerialContext);
    out.Int(static_cast<uint32_t>(character), kCharacterContext);
  }
  event.FinishWrite();
  TheEventClient->SendGameEvent(event, kDamageEventDestination, Owner());
}

void StdShip::DestroyShip() {
  // The exploded test makes repeated calls harmless, as several paths can find the hull at 0 for
  // the same ship.
  if (exploded || !IsLocalObject(*this) || !valid) return;
  AddRef();
  SetTarget(nullptr);
  Explode(0);
  if (!keepAfterExplosion) {
    ResetDamageState();
    // The ports hold plain pointers to their add-ons, so they are cleared here rather than left
    // pointing at equipment after the explosion.
    for (ShipPort& port : m_ports) port.addOn = nullptr;
  }
  Release();
}

// Compares each effect's index with the hull's share in tenths: an effect shows once the level has
// dropped to its index. At a share of 0.45 the level is 4, so effects of index 4 and up are
// attached and those of 0 to 3 detached. A maximum of 0 counts as intact. The attached flag makes
// repeated calls cheap, and without a mesh the effect stays unattached for a later call to try
// again.
void StdShip::UpdateDamageEffects() {
  const float share = m_damageState.maxHull != 0
                          ? static_cast<float>(m_damageState.hull) / static_cast<float>(m_damageState.maxHull)
                          : 1.0f;
  const int32_t level =
      m_invulnerableTime > 0 || share >= kIntactShare ? kIntactLevel : static_cast<int32_t>(share * 10.0f);
  for (DamageEffect& effect : m_damageEffects) {
    if (!effect.effect) continue;
    if (effect.index >= level) {
      if (!effect.attached && mesh) {
        if (effect.effect->m_parent) effect.effect->m_parent->RemoveChild(effect.effect.get());
        mesh->AddChild(effect.effect.get());
        effect.attached = true;
      }
    } else if (effect.attached) {
      if (effect.effect->m_parent) effect.effect->m_parent->RemoveChild(effect.effect.get());
      effect.attached = false;
    }
  }
}

void StdShip::DetachDamageEffects() {
  for (DamageEffect& effect : m_damageEffects) {
    if (!effect.attached || !effect.effect) continue;
    if (effect.effect->m_parent) effect.effect->m_parent->RemoveChild(effect.effect.get());
    effect.attached = false;
  }
}

void StdShip::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                          const Float3* point) {
  StdSndObject::OnCollision(other, impact, second, normal, point);
  if (IsLocalObject(*this)) {
    if (exploded || !impact) return;
    DamageRecord record;
    record.source = other;
    // The cube keeps the sign, so the hit lands on the matching side, and it makes hard impacts
    // far worse than soft ones. An impact of 20 on one axis gives 4 points, below the collision
    // threshold, while 30 gives 13.5. The modifiers apply afterwards.
    record.amount[0] = impact->x * impact->x * impact->x * kCollisionDamageScale;
    record.amount[1] = impact->y * impact->y * impact->y * kCollisionDamageScale;
    record.amount[2] = impact->z * impact->z * impact->z * kCollisionDamageScale;
    record.kind = kDamageKind;
    record.damageType = kCollisionDamage;
    ApplyDamage(record);
    return;
  }
  if (m_shieldStrength > 0) FlashShield();
  if (parent) {
    // The carrier is told of the contact with zero vectors: a remote StdShip can flash its shield,
    // while a local one works out zero damage from them.
    const Float3 zero;
    parent->OnCollision(other, &zero, &zero, &zero, &zero);
  }
}
