/*
 * Tracks a station's hull and shows damage effects on its mesh as the hull falls. One ShipDamage
 * record holds the maximum and current hull; parameters, commands and received states change it.
 * The effects are built from the mesh's described nodes, or cloned from a prototype, and start
 * detached. Setting the hull by command or reading a state then attaches or detaches them by the
 * share of hull left. A maximum of 0 means a station without a hull: no effects are built and no
 * hull is sent.
 */
#include "objects/stationobject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "gk/colorconv.h"
#include "gk/fx/fxemitter.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/nodedescription.h"
#include "platform/cnames.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

// From a 0.7 share upward the level is fixed at 7, so effects with an index of 6 or less stay
// hidden.
constexpr int32_t kIntactLevel = 7;
constexpr double kIntactShare = 0.7;
// WriteState and ReadState must use the same contexts for the same fields.
constexpr int kColourContext = 20;
constexpr int kHullContext = 0;

// The parent is checked because the effect may already have been taken off. The flag is cleared in
// either case, so a second call does nothing.
void Detach(DamageEffect& effect) {
  if (effect.attached && effect.effect && effect.effect->m_parent)
    effect.effect->m_parent->RemoveChild(effect.effect.get());
  effect.attached = false;
}

}  // namespace

// The hit points come first, since BuildStationEffects does nothing while the maximum is 0. A new
// station starts with a full hull.
StationObject::StationObject(const ParameterMap& params) : FixedObject(params) {
  ReadHitPoints(params);
  m_hullRecord.hull = m_hullRecord.maxHull;
  BuildStationEffects();
}

// Copies the hull record and clones the effects instead of reading the mesh nodes again. Clones
// start detached whatever the prototype shows, until UpdateStationEffects runs on the copy.
StationObject::StationObject(const StationObject& prototype)
    : FixedObject(prototype), m_hullRecord(prototype.m_hullRecord) {
  if (m_hullRecord.maxHull == 0) return;
  for (const DamageEffect& effect : prototype.m_damageEffects) {
    if (!effect.effect) continue;
    OwnedNode<FXEvent> copy(dynamic_cast<FXEvent*>(effect.effect->Clone()));
    if (copy) m_damageEffects.push_back({std::move(copy), effect.index, false});
  }
}

StationObject::~StationObject() { DestroyEffects(); }

Object* StationObject::Clone() { return new StationObject(*this); }

void StationObject::ReadHitPoints(const ParameterMap& params) {
  // A negative count would read as an enormous hull.
  m_hullRecord.maxHull = static_cast<uint32_t>(std::max(params.GetInt("HitPoints", 0), 0));
}

// Effects leave the mesh before the list frees them; otherwise the mesh would keep pointers to
// destroyed children.
void StationObject::DestroyEffects() {
  for (DamageEffect& effect : m_damageEffects) Detach(effect);
  m_damageEffects.clear();
}

// The effects are removed before the base class reloads and rebuilt afterwards, so none stays
// attached across the change.
void StationObject::LoadParameters(const ParameterMap& params) {
  DestroyEffects();
  StdObject::LoadParameters(params);
  ReadHitPoints(params);
  // A hull of 500 under a new maximum of 300 becomes 300; a lower hull is kept, so reloading does
  // not repair.
  if (m_hullRecord.hull > m_hullRecord.maxHull) m_hullRecord.hull = m_hullRecord.maxHull;
  BuildStationEffects();
}

void StationObject::BuildStationEffects() {
  const GKMesh* first = mesh ? mesh->FirstMesh() : nullptr;
  if (m_hullRecord.maxHull == 0 || !first) return;
  // The station's effects are one build: a mesh may carry any number of
  // effect nodes, each of which could otherwise make the most one build
  // makes.
  const FXBuildScope build;
  for (const auto& attachment : first->m_attachments) {
    const MeshAttachment& node = *attachment;
    if (!IsDescribedNode(node) || node.properties.empty()) continue;
    // Descriptions that begin with a digit are passed over before parsing.
    if (plat::CIsDigit(node.properties[0])) continue;
    const NodeDescription d = ParseNodeDescription(node.properties.c_str());
    if (d.type != kDamageEffectNode) continue;
    OwnedNode<FXEvent> effect(new FXEvent(d.name, d.scale, 0));
    effect->m_pos = node.position;
    effect->m_orient = node.orientation;
    effect->SetIntensity(1.0f);
    m_damageEffects.push_back({std::move(effect), d.index, false});
  }
}

void StationObject::UpdateStationEffects() {
  if (m_hullRecord.maxHull == 0) return;
  const double share = static_cast<double>(m_hullRecord.hull) / static_cast<double>(m_hullRecord.maxHull);
  // The share is cut to whole tenths: 0.35 gives level 3, which shows effects with index 3 and up,
  // while 0.4 gives level 4 and hides index 3 again.
  const int32_t level = share >= kIntactShare ? kIntactLevel : static_cast<int32_t>(share * 10);
  for (DamageEffect& effect : m_damageEffects) {
    if (!effect.effect) continue;
    if (effect.index >= level) {
      if (!effect.attached && mesh) {
        // An effect still under another parent is removed there first, so it never hangs in two
        // places.
        if (effect.effect->m_parent) effect.effect->m_parent->RemoveChild(effect.effect.get());
        mesh->AddChild(effect.effect.get());
        effect.attached = true;
      }
    } else {
      Detach(effect);
    }
  }
}

void StationObject::SetColour(const float rgba[4]) {
  if (!mesh) return;
  CopyColorToLinear(rgba, mesh->m_color);
}

// The hull commands go on to the base class after their own work, and its result is returned. The
// two colour commands end here and return true even without data or a mesh.
bool StationObject::Do(int command, void* data) {
  switch (command) {
    case kStationGetMaxHull:
      if (data) *static_cast<int32_t*>(data) = static_cast<int32_t>(m_hullRecord.maxHull);
      break;
    case kStationGetHullRecord:
      // Hands out the live record, not a copy, so it is valid only as long as the station.
      if (data) *static_cast<ShipDamage**>(data) = &m_hullRecord;
      break;
    case kStationDamage: {
      if (!data || m_hullRecord.maxHull == 0) break;
      const auto* record = static_cast<const DamageRecord*>(data);
      // Signs are ignored, and each amount is truncated before adding: {2.9, -3.5, 0} makes 5
      // points. The 64-bit sum has room for three amounts of any size allowed below.
      int64_t points = 0;
      for (float amount : record->amount) {
        // Huge or undefined amounts count as the whole hull.
        const float magnitude = std::fabs(amount);
        points += std::isfinite(magnitude) && magnitude < 4.0e9f ? static_cast<int64_t>(magnitude)
                                                                 : int64_t{m_hullRecord.maxHull};
      }
      const int64_t hull = m_hullRecord.hull;
      if (record->kind != kDamageKind && record->kind != kRepairKind) break;
      // Damage stops at 0: 30 points against a hull of 20 leave 0. Signed 64-bit values let the
      // subtraction go negative before it is limited.
      const int64_t next = record->kind == kDamageKind ? std::max<int64_t>(hull - points, 0) : hull + points;
      m_hullRecord.hull = static_cast<uint32_t>(std::min<int64_t>(next, UINT32_MAX));
      break;
    }
    case kStationSetHull:
      if (!data) break;
      m_hullRecord.hull = static_cast<const ShipDamage*>(data)->hull;
      // An update is queued only for a valid station and while an engine exists; the effects are
      // refreshed either way.
      if (valid && g_object_engine) g_object_engine->QueueUpdate(this);
      UpdateStationEffects();
      break;
    case kStationSetColor:
      if (data && mesh) SetColour(static_cast<const float*>(data));
      return true;
    case kStationGetColor:
      if (data && mesh) CopyColorToSRGB(mesh->m_color, static_cast<float*>(data));
      return true;
    default:
      break;
  }
  return StdObject::Do(command, data);
}

void StationObject::WriteState(EncodeBuffer* buffer) {
  WGAFObject::WriteState(buffer);
  // Without a mesh, black is sent, so the layout stays the same for the reader.
  float rgba[4] = {0, 0, 0, 1};
  if (mesh) CopyColorToSRGB(mesh->m_color, rgba);
  if (!buffer) return;
  FieldWriter out(*buffer);
  for (int i = 0; i < 3; ++i) out.Float(rgba[i], kColourContext);
  if (m_hullRecord.maxHull == 0) return;
  // The hull travels as a share in one byte, 0 to 255. The product needs 64 bits, as a hull above
  // about 16.8 million times 255 overflows 32.
  const uint64_t share = uint64_t{m_hullRecord.hull} * 255 / m_hullRecord.maxHull;
  out.Byte(static_cast<uint32_t>(share), kHullContext);
}

void StationObject::ReadState(EncodeBuffer* buffer) {
  WGAFObject::ReadState(buffer);
  if (!buffer) return;
  float rgba[4] = {0, 0, 0, 1};
  uint8_t share = 0;
  bool hull = false;
  {
    FieldReader in(*buffer);
    for (int i = 0; i < 3; ++i) rgba[i] = in.Float(kColourContext);
    // The byte is expected only when this station has a maximum hull, so both ends must agree on
    // that. If it cannot be read, the current hull is kept.
    hull = m_hullRecord.maxHull != 0 && in.Byte(share, kHullContext);
  }
  SetColour(rgba);
  if (!hull) return;
  // The byte makes the result coarse: 500 of 1000 is sent as 127 and comes back as 498. Only 0 and
  // 255 restore an empty or full hull exactly for any maximum.
  m_hullRecord.hull = static_cast<uint32_t>(uint64_t{share} * m_hullRecord.maxHull / 255);
  UpdateStationEffects();
}
