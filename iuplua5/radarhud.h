#pragma once
// The in-flight HUD: which objects the player's radar detects (its own
// range, line of sight past occluding objects, relay through the AWACS
// objects the scripts register), the radar range of an observer in the
// current conditions, the friendly status the scripts keep per player, the
// detection sweep that re-examines ships one at a time, and the player's one
// target: when an object may be targeted, selecting it, re-acquiring a lost
// one and the console commands that pick and cycle targets.
//
// Each frame it also classifies the world objects into radar blips, plays
// the lock-on warnings of weapons homing on the player, and draws the nav
// points, the target marker and the aim icon over the 3-D view.
//
// The session makes the one HUD while it initialises and deletes it at its
// end; g_radar_hud publishes it meanwhile. Everything here runs on the game
// thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "gk/logrepeats.h"
#include "gk/scene/gksimpleobject.h"
#include "gk/sound/soundhandle.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "objectengine/objectkey.h"

class CTextDraw;
class FXDefinition;
class FXMaterial;
class GKGL;
class GKIcon;
class Object;
class ObjectHashTable;
class RadarHUD;
struct OBBNode;

// One radar blip: its type (0-23), the unit direction from the view to the
// object in view axes (x right, y up, z forward) and its alpha.
struct RadarBlip {
  int32_t type = 0;
  float x = 0, y = 0, z = 0;
  float alpha = 0;
};

// The HUD's nav icons: the first three entries of the "navicons" list.
constexpr int32_t kRadarNavIconCount = 3;

// The HUD's sizes, which the scripts set (virtual-screen pixels).
struct RadarHUDSizes {
  float aimIcon = 32;
  float navIcon = 32;
  float arrowIcon = 16;
  float fontHeight = 18;
};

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
  // Its world rotation, rows right, up, forward; else the view orientation.
  Matrix3 GetShipOrientation() const;
  // The view of the frame: the orientation as given, the position the
  // player's ship's when there is one (the HUD centres on the ship).
  void SetViewpoint(const Float3& position, const Matrix3& orientation);

  // ---- the frame update (radarframe.cpp) ----

  // Revalidates the target, advances the detection sweep and classifies
  // every world object into the blip list; measures the nearest
  // jump-blocking distance and the nearest homing weapon.
  void Update(float dt);
  // The blip type of the object (-1: not shown), its direction in view axes
  // and its alpha (which starts at the value given).
  int ClassifyBlip(Object* object, Float3& direction, float& alpha, float range);
  // The lock-on warning tones from this frame's nearest homing weapon.
  void UpdateLockonSounds(float dt);
  // Eases the target distance toward the target's and places the aim point
  // that far along the ship's forward axis; answers its height component.
  float UpdateTargetScale(float easing);

  // ---- drawing (radardraw.cpp, radarmarker.cpp) ----

  // The HUD over the 3-D view: nav points, the target marker, the aim icon.
  void Draw3D(GKGL* gl);
  void DrawNavPoints(GKGL* gl);
  void DrawAimIcon(GKGL* gl);
  // One marker at v from the view position: its icon (the nav icon at the
  // age of being inside the offset, else the material), the destination
  // arrows, the label with the distance beyond the offset (or `below` once
  // there) under it and `above` over it; nothing behind the view, and off
  // the view only when clamped to its edge.
  void DrawMarker(GKGL* gl, const Float3& v, const char* label, float offset, const char* below, const char* above,
                  FXMaterial* icon, float half, bool isDestination, SuperMaterial* material, bool clamp);
  // The corner brackets of the target's projected box tree (its boxes
  // scaled by `scale`; `size` scales the least width); false when the
  // target lies behind the camera.
  bool BuildTargetBrackets(GKGL* gl, const OBBNode* root, const Float3& scale, const Float3& position,
                           const Matrix3& orientation, float size);
  // The root box's twelve edges as a line list in model space.
  void BuildTargetBox(const OBBNode* root, const Float3& scale);
  // The point in view axes projected to fractions about the view's centre
  // (y down); false behind the view.
  bool ProjectView(GKGL* gl, const Float3& cameraSpace, float& sx, float& sy) const;
  // What a point off the view's edge gets on the screen.
  enum class ScreenEdge { kCull, kClamp, kPast };
  // The point v from the camera in the virtual screen's pixels, through the
  // HUD's viewport (and the surround shift); false behind the view, or off
  // it when the edge rule culls.
  bool ScreenPoint(GKGL* gl, const Float3& v, ScreenEdge edge, float& px, float& py) const;
  // kind 1 destination: 21, 2: 12, other non-zero: 13, 0: none.
  void SetDestination(int32_t kind, const char* text);
  // A new texture for nav icon index; nothing for a missing icon or a
  // texture that does not load.
  void SetNavIcon(int32_t index, const char* texture);
  // The label font height, applied at once.
  void SetNavpointFontHeight(float height);
  // The destination-arrow size, also of the navigation-target icon.
  void SetDestinationArrowSize(float size);
  // Takes the texture when it loads, releasing the former one.
  void SetAimDirIcon(const char* texture);

  // ---- the weapon's lead (radarlead.cpp) ----

  // The point to aim the weapon at the port at to meet the target, from the
  // view position: 1, or 0 (out untouched) without a target object. A
  // manned turret fires from its mount: no gun port offset.
  int GetLeadPoint(Float3& out, int32_t port);
  // The manned turret's projectile speed (its value 24); else the shot
  // speed of the add-on at the port of the player's ship item; 0 for an
  // empty port, one out of range or no ship item.
  float GetPortWeaponSpeed(int32_t port) const;
  // While a turret is manned, the velocity of its mount point on the
  // carrier (zero without a carrier); else the velocity of the player's
  // ship object, zero without one.
  Float3 GetOwnVelocity() const;

  int32_t BlipCapacity() const { return static_cast<int32_t>(m_blips.size()); }
  const RadarBlip* Blips() const { return m_blips.data(); }

  std::vector<RadarBlip> m_blips;  // m_blipCount of them in use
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
  uint8_t m_beepPlaying = 0;
  uint8_t m_showRadar = 0;
  uint8_t m_continuousPlaying = 0;
  float m_beepTimer = -1.0f;
  SoundHandle m_lockon;
  SoundHandle m_lockonContinuous;

  // The target marker: a sprite object holding the marker primitive, drawn
  // with the selection material; the aim icon's material.
  GKSimpleObject m_sprite;
  SuperMaterial m_selectionMaterial;
  SuperMaterial m_aimMaterial;
  GKPrimitive m_marker;
  float m_markerPositions[24 * 3] = {};
  float m_markerColours[16 * 4] = {};
  // The icon quad of nav points and the aim icon.
  GKPrimitive m_quad;
  float m_quadPositions[4 * 3] = {};
  float m_quadTexcoords[4 * 2] = {1, 0, 1, 1, 0, 0, 0, 1};
  // The nav icons (null: that icon draws nothing), always three entries.
  FXMaterial* m_navIcons[kRadarNavIconCount] = {};
  int32_t m_navIconCount = kRadarNavIconCount;
  int32_t m_destinationType = 0;
  WindowPtr<GKIcon> m_navTargetIcon;
  // The arrows' colour envelopes, innermost first (null: not drawn).
  FXMaterial* m_arrows[3] = {};
  float m_arrowClock = 0.0f;  // seconds since the destination was set
  WindowPtr<CTextDraw> m_label;
  float m_labelColour[4] = {1, 1, 1, 1};

  RadarHUDSizes m_sizes;
  // Fractions of the virtual screen.
  float m_viewport[4] = {0, 0, 1, 1};
  float m_nearestWork = -1.0f;
  float m_nearestDistance = -1.0f;  // -1: none
  float m_targetDistance = 0.0f;
  // The aim point relative to the ship: the eased target distance along its
  // forward axis (the chase camera looks at it).
  Float3 m_aimOffset;
  Float3 m_viewPosition;
  // Rows: the view's right, up and forward axes.
  Matrix3 m_viewOrientation = Matrix3::Identity();
  Float3 m_destinationPosition;
  int32_t m_destinationFound = 0;
  char m_destinationText[64] = {};
  // Seconds the session's frames have run with this HUD.
  float m_runningTime = 0.0f;

 private:
  // Appends a blip, growing the array by 16 records when full.
  void AddBlip(int32_t type, const Float3& direction, float alpha);
  // Classifies the objects of a table, its keys read first: the scripts the
  // classification asks may change the table. store adds their blips.
  void ClassifyTable(const ObjectHashTable& table, Object* target, float range, bool store);
  // The object's key leaves the detection queue, it becomes its own
  // observer and its queued mark is cleared: an always-visible object.
  static void MakeAlwaysVisible(Object* object);
  void DrawQuad(GKGL* gl, float px, float py, float half, SuperMaterial* material);
  void DrawDestinationArrows(GKGL* gl, float px, float py, float half);
  void DrawLabelText(GKGL* gl, const char* text, float px, float top, const float colour[4]);
  void ReleaseAssets();

  std::vector<ObjectKey> m_walkKeys;  // reused by each table walk
  // A ship without its scene object is reported once while it lasts (the
  // radar asks every frame), then how often it was met.
  mutable GKLogRepeats m_noSceneNode;
};

// The lead from the target's offset from the view, the port's gun offset,
// the target's velocity relative to the shooter and the shot speed: two
// fixed-point steps of the time to meet; the gun offset alone for a speed
// that is not above 0.
Float3 RadarInterceptPoint(const Float3& offset, const Float3& gunOffset, const Float3& relativeVelocity, float speed);

// Runs one of the targeting console commands ("RadarNone", "RadarNextFront",
// ...) by its name on the HUD; nothing without a HUD or for another name.
void RunRadarTargetCommand(const char* name);
