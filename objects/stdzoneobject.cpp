/*
 * Implements the shared part of box-shaped zones: their size, its place in the network state, the
 * test for a point inside and the zone commands. Sizes are held as half extents, while the size
 * commands speak in full extents. SetHalfSize keeps the radius and its square in step with the
 * box. Derived classes supply the reactions to entering, leaving and switching.
 */
#include "objects/stdzoneobject.h"

#include <cmath>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/dynamicclassmgr.h"
#include "objects/zonesize.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {
constexpr int kHalfSizeContext = 20;  // and 21
}  // namespace

bool ReadZoneHalfSizeState(FieldReader& in, Float3& half) {
  Float3 read;
  read.x = in.Float(kHalfSizeContext);
  read.y = in.Float(kHalfSizeContext);
  read.z = in.Float(kHalfSizeContext);
  // All three values are read before any is judged, so a rejected size still uses up its fields in
  // the buffer. Zero passes, and one bad value leaves the caller's whole box as it was.
  for (float v : {read.x, read.y, read.z}) {
    if (!std::isfinite(v) || v < 0) {
      static constexpr const char* kBadSize = "Error: bad zone size in state\n";
      if (g_log_verbosity >= 1) LogPrintfHeld(HeldObjectLines(), g_game_log, kBadSize, "%s", kBadSize);
      return false;
    }
  }
  half = read;
  return true;
}

void WriteZoneHalfSizeState(FieldWriter& out, const Float3& half) {
  // The order x, y, z and the context must match ReadZoneHalfSizeState.
  out.Float(half.x, kHalfSizeContext);
  out.Float(half.y, kHalfSizeContext);
  out.Float(half.z, kHalfSizeContext);
}

StdZoneObject::StdZoneObject(const ParameterMap& params) : StdObject(params) {
  proximity = 1;
  SetMass(0);
  SetHalfSize(ReadZoneHalfSize(params));
}

StdZoneObject::StdZoneObject(const StdZoneObject& prototype) : StdObject(prototype), halfSize(prototype.halfSize) {
  proximity = prototype.proximity;
  SetMass(0);
}

void StdZoneObject::SetHalfSize(const Float3& half) {
  halfSize = half;
  radius = LargestOf(half);
  radiusSquared = radius * radius;
}

// Calling StdSndObject directly passes over StdObject's step but keeps the begin, loop and end
// sounds.
void StdZoneObject::AddedToWorld() { StdSndObject::AddedToWorld(); }
void StdZoneObject::RemovedFromWorld() { StdSndObject::RemovedFromWorld(); }

void StdZoneObject::LoadParameters(const ParameterMap& params) {
  StdObject::LoadParameters(params);
  SetHalfSize(ReadZoneHalfSize(params));
  // Must follow SetHalfSize, since the octree places the zone by its new radius.
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}

void StdZoneObject::WriteState(EncodeBuffer* buffer) {
  StdObject::WriteState(buffer);
  if (!buffer) return;
  FieldWriter out(*buffer);
  // Follows the base fields, as ReadState expects.
  WriteZoneHalfSizeState(out, halfSize);
}

void StdZoneObject::ReadState(EncodeBuffer* buffer) {
  StdObject::ReadState(buffer);
  if (!buffer) return;
  FieldReader in(*buffer);
  ReadZoneHalfSizeState(in, halfSize);
}

bool StdZoneObject::InBox(const Float3& point, const Float3& half) {
  const Matrix3& r = GetRotationMatrix();
  const Float3 d = point - position;
  for (int row = 0; row < 3; ++row) {
    // Measures the offset along the zone's own axis, so the test holds for a turned box. With a
    // half extent of 10, a point 10 away is inside and one 10.5 away is outside.
    const float along = r.m[row][0] * d.x + r.m[row][1] * d.y + r.m[row][2] * d.z;
    const float limit = row == 0 ? half.x : row == 1 ? half.y : half.z;
    if (std::fabs(along) > limit) return false;
  }
  return true;
}

void StdZoneObject::OnProximity(Object* other, float /*distanceSquared*/) {
  if (!other || other->genericType != kShipType) return;
  // Entries and exits are judged against the owner's record in the
  // registry of users' current zones, which this client does not keep:
  // without a record there is nothing to report.
}

bool StdZoneObject::Do(int command, void* data) {
  std::optional<Float3> resized;
  // Size commands are answered before the switch; resized stays empty for a get or a null pointer,
  // and the box is then left alone.
  if (DoZoneSizeCommand(command, data, halfSize, &resized)) {
    if (resized) SetHalfSize(*resized);
    return true;
  }
  switch (command) {
    case kZoneSwitchOn:
      ZoneSwitch(data, 1);
      return true;
    case kZoneSwitchOff:
      ZoneSwitch(data, 0);
      return true;
    default:
      return StdObject::Do(command, data);
  }
}

bool DoZoneSizeCommand(int command, void* data, const Float3& half, std::optional<Float3>* resized) {
  if (command != kZoneSetSize && command != kZoneGetSize) return false;
  // Still reports the command as handled, so the caller does not pass it on to the base class.
  if (!data) return true;
  float* size = static_cast<float*>(data);
  if (command == kZoneSetSize) {
    *resized = Float3{size[0], size[1], size[2]} * 0.5f;
  } else {
    // A half size of 10, 20, 5 goes out as 20, 40, 10, and setting those figures gives the same
    // half size back.
    size[0] = half.x * 2;
    size[1] = half.y * 2;
    size[2] = half.z * 2;
  }
  return true;
}
