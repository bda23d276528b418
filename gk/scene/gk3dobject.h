#pragma once
// A transform node of the 3-D scene graph: position, orientation and scale
// relative to its parent, the children it owns, and the motion the scene
// applies to it over the game clock's time.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gk/gkgeometry.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

struct MeshPart;
class GKMeshObject;

// The shadow pass's casters: (mesh part, mesh object) pairs.
using ShadowCasterList = std::vector<std::pair<MeshPart*, GKMeshObject*>>;

class GK3DObject : public GKObject {
 public:
  GK3DObject() = default;
  // Copies the values; the copy is unattached, not posted, off the update
  // list and has m_lastmove 0. Each child is cloned and appended in order; a
  // child whose Clone gives no object is left out.
  GK3DObject(const GK3DObject& other);
  // Takes the other's values; parent, children and posting stay as they are.
  GK3DObject& operator=(const GK3DObject& other);
  // Deletes the children.
  ~GK3DObject() override;

  // A plain transform node cannot be cloned: null.
  GKObject* Clone() override;
  // Applies the motion since m_lastmove, then moves the children.
  void Move(float dt) override;
  void Update(float dt) override;
  // Draws the node and its visible children under its transform.
  void Render(GKGL* gl, int pass) override;

  // ---- slots 8 and 9 ----
  // Appends the shadow-casting mesh parts; here only the visible children's.
  virtual void CollectShadowCasters(ShadowCasterList& list);
  // Called right after RemoveChild took the object out of its parent.
  virtual void Detach();

  // Set the motion; a component that is not 0 (or is NaN) sets the flag.
  void SetVelocity(const Float3& v);
  void SetAngularVelocity(const Float3& v);

  // Appends child at the end of the child list; it must have no parent.
  void AddChild(GK3DObject* child);
  // Unlinks a child of this object and calls its Detach; others are ignored.
  void RemoveChild(GK3DObject* child);

  // The position and orientation in world space through the parent chain;
  // the object's own scale is not part of it. Either output may be null.
  void GetWorldTransform(Float3* position, Quat* orientation) const;
  // The world-space bounding sphere against the six planes.
  bool IsVisible(const FrustumPlanes& planes) const;

  // The name, an owned copy; null for none.
  const char* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
  void SetName(const char* name) { m_name = name ? name : ""; }

  static constexpr uint32_t kMoving = 1;
  static constexpr uint32_t kSpinning = 2;
  static constexpr uint32_t kScaled = 4;
  static constexpr uint32_t kCastsShadows = 8;

  int32_t m_visible = 1;
  Float3 m_pos;
  Float3 m_scale{1, 1, 1};
  float m_radius = 0;  // not multiplied by the scale
  Quat m_orient;
  GK3DObject* m_child = nullptr;  // first child; the children are owned
  GK3DObject* m_sibling = nullptr;
  GK3DObject* m_parent = nullptr;  // not owned
  uint32_t m_flags = kCastsShadows;
  Float3 m_velocity;       // units per second
  Float3 m_angvelocity;    // rotation vector per second
  int32_t m_lastmove = 0;  // game time (ms) up to which the motion is applied
  std::string m_name;

 private:
  void CopyValues(const GK3DObject& other);
};

// False as soon as one plane has a.x + b.y + c.z + d + radius < 0.
bool SphereInFrustum(const FrustumPlanes& planes, float radius, const Float3& centre);
// 0 outside the render core's frustum, else the distance from its camera to
// the centre, at least 0.001.
float GetCameraDistance(float radius, const Float3& centre);
