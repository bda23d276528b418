// What the player's radar detects: ranges, line of sight, AWACS relay and
// the detection sweep.
#include <utility>
#include <vector>

#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/radarhud.h"
#include "lua/objecthold.h"
#include "objectengine/obbmodel.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

// Passed to both the octree query and the box test, so the two work with the same width of sight
// line.
constexpr float kSightRadius = 1.0f;
constexpr float kSweepInterval = 0.02f;

bool FogOn() { return g_supervisor && g_supervisor->m_fogEnabled; }

// An entry's range for the current conditions.
float RangeNow(const AwacsRanges& ranges) {
  // A storm takes precedence over fog: with both on, the storm range counts.
  if (g_sensor_ranges.stormFlag) return ranges.storm;
  return FogOn() ? ranges.fog : ranges.normal;
}

// The sight test's candidates; the test is never re-entered, and empties
// the list before it returns.
std::vector<Object*>& SightCandidates() {
  // Static, so the list's memory is reused from one sight test to the next.
  static std::vector<Object*> list;
  return list;
}

}  // namespace

// Without a HUD there are no AWACS entries to look up, so the player's own sensor range answers
// for every observer.
float RadarHUD::GetRadarRange(ObjectKey observer) {
  return g_radar_hud ? g_radar_hud->RangeOf(observer) : g_sensor_ranges.Current(FogOn());
}

// An observer without an AWACS entry gets the current sensor range.
float RadarHUD::RangeOf(ObjectKey observer) const {
  const auto found = m_awacs.find(observer);
  return found != m_awacs.end() ? RangeNow(found->second) : g_sensor_ranges.Current(FogOn());
}

// The local owner combined with object number 0 stands for the player's own radar as an observer.
// SetDetectedBy files detections under it like those of any AWACS object.
ObjectKey RadarHUD::LocalObserverKey() {
  return MakeObjectKey(g_object_engine ? g_object_engine->GetLocalOwner() : 0, 0);
}

// Tests the objects near the segment one by one and returns 0 at the first that blocks. An occlude
// answer of 1 blocks by being in the query's result alone; 3 blocks only when the segment also
// meets the object's box model. Other answers, and objects that answer the ship command, let the
// radar through. Without a world nothing blocks.
int RadarHUD::HasLineOfSight(const Float3& from, const Float3& to) {
  if (!g_object_engine) return 1;
  std::vector<Object*>& list = SightCandidates();
  ClearListOnExit clear{list};
  list.clear();
  // The query holds the octree's lock only while it walks the tree.
  g_object_engine->m_Octree.QuerySegment(list, from, to, kSightRadius, -1, 0);
  for (Object* object : list) {
    if (!object || AnswersShipCommand(object)) continue;
    int32_t occlude = 0;
    // A refused command may have left something in the variable, so it goes back to 0, which
    // blocks nothing.
    if (!object->Do(kObjGetOccludeRadar, &occlude)) occlude = 0;
    if (occlude == 1) return 0;
    if (occlude == 3 && (object->shapeKind == 1 || object->shapeKind == 2) && object->model &&
        OBBModel::IntersectSegment(object->model, object->position, object->GetRotationMatrix(), object->scale, from,
                                   to, kSightRadius)) {
      return 0;
    }
  }
  return 1;
}

// Tries the observers in order: the player's radar, then for each linked AWACS entry its own radar
// and a relay behind it. The first that succeeds is recorded as the object's observer. The result
// is 1 when the player or an AWACS object sees it directly; a relay's detection is recorded too
// but returns 0.
int RadarHUD::UpdateDetection(Object* object) {
  if (!object || !g_object_engine) return 0;
  // A copy: a sight test may reach scripts that change the entries.
  const AwacsMap awacs = m_awacs;
  // An object that is itself an AWACS entry keeps the observer it has.
  if (awacs.count(object->id)) return 0;
  ObjectHold hold(object);
  const ObjectKey key = object->id;
  const Float3 p = object->position;
  const Float3 v = m_viewPosition;
  const ObjectKey local = LocalObserverKey();
  const float own = RangeOf(local);
  // The cheap squared distance comes first, so the octree is walked only for objects within range.
  if (LengthSquared(v - p) <= own * own && HasLineOfSight(v, p)) {
    SetDetectedBy(key, local);
    return 1;
  }
  const uint16_t localOwner = g_object_engine->GetLocalOwner();
  for (const auto& [awacsKey, ranges] : awacs) {
    // link is compared below with squared distances as it stands, while the ranges are plain
    // distances squared at the comparison: a link of 250000 reaches 500 units. A link of 1 or
    // less, or NaN, takes the entry out of use.
    if (!(ranges.link > 1.0f)) continue;
    // The player's own AWACS entry does no seeing here; it only extends the link from the view
    // position to other entries.
    if (KeyOwner(awacsKey) == localOwner) {
      if (const ObjectKey relay = FindRelayObserver(awacsKey, local, p, v, ranges.link)) {
        SetDetectedBy(key, relay);
        return 0;
      }
      continue;
    }
    Object* found = FindObject(awacsKey);
    if (!found || !found->IsValid()) continue;
    ObjectHold holdAwacs(found);
    const Float3 a = found->position;
    const bool reach = ranges.link >= LengthSquared(v - a);
    const float range = RangeNow(ranges);
    if (range * range >= LengthSquared(a - p) && HasLineOfSight(a, p)) {
      SetDetectedBy(key, awacsKey);
      return 1;
    }
    // This entry did not see the object, but one linked to it may, as long as this entry is itself
    // linked to the view position.
    if (reach) {
      if (const ObjectKey relay = FindRelayObserver(awacsKey, local, p, a, ranges.link)) {
        SetDetectedBy(key, relay);
        return 0;
      }
    }
  }
  // Nobody sees it: observer 0 takes it off its former observer's list, and ClassifyBlip then
  // gives the ship no blip.
  SetDetectedBy(key, 0);
  return 0;
}

// Returns the first entry in map order that lies within the link of the origin and sees the point
// itself, or 0. The caller excludes the entry it is asking for and the local key.
ObjectKey RadarHUD::FindRelayObserver(ObjectKey exclude1, ObjectKey exclude2, const Float3& point,
                                      const Float3& origin, float link) {
  const AwacsMap awacs = m_awacs;
  for (const auto& [key, ranges] : awacs) {
    if (key == exclude1 || key == exclude2) continue;
    Object* found = FindObject(key);
    if (!found) continue;
    ObjectHold hold(found);
    const Float3 b = found->position;
    const float range = RangeNow(ranges);
    if (link >= LengthSquared(b - origin) && range * range >= LengthSquared(b - point) &&
        HasLineOfSight(b, point)) {
      return key;
    }
  }
  return 0;
}

void RadarHUD::SetDetectedBy(ObjectKey objectKey, ObjectKey observer) {
  Object* object = FindObject(objectKey);
  ObjectKey current = 0;
  // Only ships keep an observer; anything else counts as detected and is
  // kept on no list, where nothing would ever take it off again.
  if (!object || !ReadObserver(object, current)) return;
  // Returning here keeps a key from being listed twice when the same observer sees it again.
  if (current == observer) return;
  // The old list is cleaned before the new entry is made, so an object is on one observer's list
  // at most.
  if (current != 0) ForgetDetection(objectKey, current);
  if (observer != 0) m_observers[observer].push_back(objectKey);
  WriteObserver(object, observer);
}

void RadarHUD::ForgetDetection(ObjectKey object, ObjectKey observer) {
  const auto found = m_observers.find(observer);
  if (found == m_observers.end()) return;
  std::vector<ObjectKey>& list = found->second;
  std::erase(list, object);
}

// Spreads the sight tests over the frames: a call updates one ship at most and moves it to the
// back of the queue. With frames of 0.016 s the first call only adds time, the second reaches
// 0.032, updates one ship and carries 0.012 over.
void RadarHUD::RunDetectionSweep(float dt) {
  g_radar_sweep_time += dt;
  if (!(g_radar_sweep_time > kSweepInterval)) return;
  g_radar_sweep_time -= kSweepInterval;
  // Frames longer than the interval build up a backlog; beyond one second it is dropped instead of
  // worked off.
  if (g_radar_sweep_time > 1.0f) g_radar_sweep_time = 0.0f;
  if (!g_object_engine) return;
  std::deque<ObjectKey>& queue = g_radar_detection_queue;
  while (!queue.empty()) {
    const ObjectKey key = queue.front();
    queue.pop_front();
    Object* object = FindObject(key);
    // A key whose object has gone is not put back, and the loop goes on to the next one in the
    // same call.
    if (!object || !object->IsValid()) continue;
    UpdateDetection(object);
    queue.push_back(key);
    return;
  }
}

void RadarHUD::SetAWACS(ObjectKey key, float link, float normal, float fog, float storm) {
  m_awacs[key] = AwacsRanges{link, normal, fog, storm};
}

void RadarHUD::RemoveAWACS(ObjectKey key) {
  m_awacs.erase(key);
  RemoveObserver(key);
}

// With keepDetections only the lists go and the objects keep their observers; ForgetDetection
// accepts an observer without a list, so later changes still work.
void RadarHUD::ClearAWACS(bool keepDetections) {
  m_awacs.clear();
  if (keepDetections) {
    m_observers.clear();
  } else {
    ResetForeignDetections();
  }
}

void RadarHUD::RemoveObserver(ObjectKey key) {
  const auto found = m_observers.find(key);
  if (found == m_observers.end()) return;
  // Taken out first: writing an object's observer changes no list.
  const std::vector<ObjectKey> detected = std::move(found->second);
  m_observers.erase(found);
  for (ObjectKey objectKey : detected) {
    if (Object* object = FindObject(objectKey)) WriteObserver(object, m_noObserver);
  }
}

void RadarHUD::ResetForeignDetections() {
  const uint16_t localOwner = g_object_engine ? g_object_engine->GetLocalOwner() : 0;
  const ObserverMap observers = std::move(m_observers);
  m_observers.clear();
  for (const auto& [observer, detected] : observers) {
    // Objects seen by a local observer keep that observer; only detections owed to other owners
    // are reset.
    if (KeyOwner(observer) == localOwner) continue;
    for (ObjectKey objectKey : detected) {
      if (Object* object = FindObject(objectKey)) WriteObserver(object, m_noObserver);
    }
  }
}

void RadarHUD::SetFriendlyStatus(uint16_t owner, int32_t status, int32_t flags) {
  // A negative status removes the owner's entry, and ClassifyBlip then falls back to a default
  // FriendlyStatus.
  if (status < 0) {
    m_friendly.erase(owner);
  } else {
    m_friendly[owner] = FriendlyStatus{status, flags};
  }
}
