#pragma once
// The in-flight HUD: which objects the player's radar detects (its own
// range, line of sight past occluding objects, relay through the AWACS
// objects the scripts register), the radar range of an observer in the
// current conditions, the friendly status the scripts keep per player, the
// detection sweep that re-examines ships one at a time, and the player's one
// target: when an object may be targeted, selecting it, re-acquiring a lost
// one and the console commands that pick and cycle targets.
//
// The session makes the one HUD while it initialises and deletes it at its
// end; g_radar_hud publishes it meanwhile. Everything here runs on the game
// thread.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "objectengine/objectkey.h"

class GKGL;
class Object;
class RadarHUD;

// The one HUD while the session lives; null otherwise.
inline RadarHUD* g_radar_hud = nullptr;

// The detection queue: the ships the sweep re-examines, one per turn, in a
// cycle. It outlives a session; only the sweep drops keys (of objects that
// have gone or left the world).
inline std::deque<ObjectKey> g_radar_detection_queue;
// Seconds gathered toward the sweep's next turn; outlives a session too.
inline float g_radar_sweep_time = 0.0f;
// Game clock ms of the last key that passed RadarHUD::CheckTarget: one time
// for every key, so the grace of an undetected target runs from the last
// successful check of any.
inline int32_t g_radar_last_target_check = 0;

// Orders object keys by serial, then owner, as the HUD's maps walk them.
struct SerialOwnerOrder {
  bool operator()(ObjectKey a, ObjectKey b) const { return KeyOrder(a) < KeyOrder(b); }
};

// What an AWACS entry gives its observer. `link` is the relay reach, held
// as it is compared: against squared distances. An entry whose link is not
// above 1.0 never looks for the objects it could relay, but still answers
// its ranges.
struct AwacsRanges {
  float link = 0;
  float normal = 0;
  float fog = 0;
  float storm = 0;
};

// The scripts' friendly status of a player: status 1, 2, 3 or any other
// value, and two flag bits read by the blip classification.
struct FriendlyStatus {
  int32_t status = 0;
  int32_t flags = 0;
};

using AwacsMap = std::map<ObjectKey, AwacsRanges, SerialOwnerOrder>;
using ObserverMap = std::map<ObjectKey, std::vector<ObjectKey>, SerialOwnerOrder>;

class RadarHUD {
 public:
  RadarHUD();
  RadarHUD(const RadarHUD&) = delete;
  RadarHUD& operator=(const RadarHUD&) = delete;
  virtual ~RadarHUD();

  // ---- ranges and detection ----

  // The range of the observer in the current conditions: its AWACS entry's
  // storm range while the storm flag is set, else its fog range while the
  // render fog is on, else its normal range; without an entry (or without a
  // HUD) the default ranges in the same order.
  static float GetRadarRange(ObjectKey observer);
  // The same range from this HUD's entries.
  float RangeOf(ObjectKey observer) const;
  // The observer key of the player's own radar: the local owner, serial 0.
  static ObjectKey LocalObserverKey();
  // 1 when no object occludes the segment, else 0. Ships never occlude; an
  // object whose OccludeRadar is 1 does as soon as it meets the radius-1
  // capsule around the segment, one of 3 only when the segment comes within
  // 1.0 of its collision model.
  int HasLineOfSight(const Float3& from, const Float3& to);
  // Finds who detects the object (the player, an AWACS entry directly, or an
  // AWACS entry through another's relay; 0 for none) and records it on the
  // object. 1 only when the player's radar or an AWACS entry's own range
  // saw it.
  int UpdateDetection(Object* object);
  // The first AWACS entry other than the two excluded that lies within the
  // reach `link` (squared distance) of origin and sees the point; else 0.
  ObjectKey FindRelayObserver(ObjectKey exclude1, ObjectKey exclude2, const Float3& point, const Float3& origin,
                              float link);
  // One turn of the sweep per 20 ms gathered, at most one object per call.
  void RunDetectionSweep(float dt);
  // Moves the object's key from its current observer's list to this one's
  // and writes the observer onto the object (0: not detected). Objects that
  // keep no observer are left alone.
  void SetDetectedBy(ObjectKey object, ObjectKey observer);
  // Takes every occurrence of the object's key off the observer's list; the
  // list stays, even empty.
  void ForgetDetection(ObjectKey object, ObjectKey observer);

  // ---- AWACS entries and friendly status ----

  void SetAWACS(ObjectKey key, float link, float normal, float fog, float storm);
  // The entry goes, and every object it detected is at once undetected.
  void RemoveAWACS(ObjectKey key);
  // Every entry goes. keepDetections: the objects keep their observers until
  // their next sweep; else the detections of other owners' observers are
  // reset now. Either way no observer list is left.
  void ClearAWACS(bool keepDetections);
  void RemoveObserver(ObjectKey key);
  void ResetForeignDetections();
  // A negative status erases the owner's entry.
  void SetFriendlyStatus(uint16_t owner, int32_t status, int32_t flags);
  void ClearFriendlyStatus() { m_friendly.clear(); }

  // ---- targets ----

  // 1: the object may be targeted; 0: it may not; 2: it may not, but a
  // current target stays selected for now (an undetected ship within 2000 ms
  // of the last successful check).
  int CheckTarget(ObjectKey key);
  // Selects the target (0 clears it) when it passes the check: the event
  // "TARGET_CHANGED" for the scripts, the target game event for the server,
  // and the target for the player's ship. The current target again does
  // nothing.
  void SetTarget(ObjectKey key);
  // The target object, or null; a target that fails the check is dropped
  // and may be re-acquired within 2 seconds.
  Object* GetTargetObject();
  // The object a pick from the point along the unit direction finds (null
  // for none); mode null or "RadarNextFront", "RadarNextNearestEnemy",
  // "RadarNextNearestPowerup". Nothing is selected.
  Object* PickTarget(const Float3& origin, const Float3& direction, const char* mode);
  // The generic-type-0 object within range ahead of the point that is best
  // aligned with the direction and nearest, or null.
  Object* FindFrontCandidate(const Float3& origin, const Float3& direction, float range);
  // The view's forward axis.
  Float3 ViewForward() const;

  // The player's ship's world position (its scene object's), else the view
  // position.
  Float3 GetShipPosition() const;

  // The frame's HUD steps: stand-ins until the HUD's frame update (blips,
  // target marker), its drawing and its lock-on sounds are built; they only
  // report that they ran.
  void UpdateTargetScale(float /*dt*/);
  void Draw3D(GKGL* /*gl*/);
  void Update(float /*dt*/);
  void UpdateLockonSounds(float /*dt*/);

  int32_t m_blipCount = 0;
  ObjectKey m_target = 0;
  ObjectKey m_previousTarget = 0;
  // Seconds a dropped target may still come back by itself.
  float m_reacquireTime = 0.0f;
  // What a detection is reset to.
  const ObjectKey m_noObserver = 0;
  AwacsMap m_awacs;
  // What each observer currently detects.
  ObserverMap m_observers;
  std::map<uint16_t, FriendlyStatus> m_friendly;
  float m_blinkPhase = 0.0f;
  float m_lockDistanceSq = -1.0f;  // -1: no homing missile
  uint8_t m_show3000mNavpoint = 1;
  uint8_t m_showRadar = 0;
  float m_beepTimer = -1.0f;
  float m_nearestDistance = -1.0f;
  float m_targetDistance = 0.0f;
  Float3 m_viewPosition;
  // Rows: the view's right, up and forward axes.
  Matrix3 m_viewOrientation = Matrix3::Identity();
  // Seconds the session's frames have run with this HUD.
  float m_runningTime = 0.0f;
  // The aim point relative to the player's ship (the chase camera looks
  // at it); a stand-in until the HUD's frame update computes it: it never
  // moves yet.
  Float3 m_aimOffset;
};

// Runs one of the targeting console commands ("RadarNone", "RadarNextFront",
// ...) by its name on the HUD; nothing without a HUD or for another name.
void RunRadarTargetCommand(const char* name);
