#pragma once
// A transform node of the 3-D scene graph: position, orientation and scale
// relative to its parent, the children it owns, and the motion the scene
// applies to it between the world's steps.
//
// Stand-in until the scene objects are built: the fields, the child list,
// the velocity setters and the world transform; Move applies no motion and
// nothing is drawn. The scene-object work replaces this header in place.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class GK3DObject : public GKObject {
 public:
  GK3DObject() = default;
  // The copy is unattached, not posted and has m_lastmove 0; the children
  // are cloned in order (a child that cannot be cloned is left out).
  GK3DObject(const GK3DObject& other) : GKObject(other) {
    CopyValues(other);
    for (GK3DObject* c = other.m_child; c; c = c->m_sibling) {
      if (auto* copy = dynamic_cast<GK3DObject*>(c->Clone())) AddChild(copy);
    }
  }
  // Takes the other's values; parent, children and posting stay as they are.
  GK3DObject& operator=(const GK3DObject& other) {
    if (this != &other) CopyValues(other);
    return *this;
  }
  // Deletes the children.
  ~GK3DObject() override {
    while (GK3DObject* c = m_child) {
      m_child = c->m_sibling;
      c->m_parent = nullptr;
      c->m_sibling = nullptr;
      delete c;
    }
  }

  void Move(float dt) override {
    for (GK3DObject *c = m_child, *next; c; c = next) {
      next = c->m_sibling;
      c->Move(dt);
    }
  }
  void Update(float dt) override {
    for (GK3DObject *c = m_child, *next; c; c = next) {
      next = c->m_sibling;
      c->Update(dt);
    }
  }

  // ---- slot 9 ----
  // Called right after RemoveChild took the object out of its parent.
  virtual void Detach() {}

  void SetVelocity(const Float3& v) {
    m_velocity = v;
    SetFlag(kMoving, !(v.x == 0 && v.y == 0 && v.z == 0));
  }
  void SetAngularVelocity(const Float3& v) {
    m_angvelocity = v;
    SetFlag(kSpinning, !(v.x == 0 && v.y == 0 && v.z == 0));
  }

  // Appends child at the end of the child list; it must have no parent.
  void AddChild(GK3DObject* child) {
    if (!child) return;
    child->m_parent = this;
    child->m_sibling = nullptr;
    GK3DObject** tail = &m_child;
    while (*tail) tail = &(*tail)->m_sibling;
    *tail = child;
  }
  // Unlinks a child of this object and calls its Detach; others are ignored.
  void RemoveChild(GK3DObject* child) {
    for (GK3DObject** link = &m_child; *link; link = &(*link)->m_sibling) {
      if (*link != child) continue;
      *link = child->m_sibling;
      child->m_parent = nullptr;
      child->m_sibling = nullptr;
      child->Detach();
      return;
    }
  }

  // The position and orientation in world space through the parent chain.
  // The object's own scale is not part of it; either output may be null.
  void GetWorldTransform(Float3* position, Quat* orientation) const {
    Float3 p = m_pos;
    Quat q = m_orient;
    for (const GK3DObject* a = m_parent; a; a = a->m_parent) {
      Matrix3 r;
      QuatToMatrix3(r, a->m_orient);
      if (a->m_flags & kScaled) p = {p.x * a->m_scale.x, p.y * a->m_scale.y, p.z * a->m_scale.z};
      p = Float3{r.m[0][0] * p.x + r.m[1][0] * p.y + r.m[2][0] * p.z,
                 r.m[0][1] * p.x + r.m[1][1] * p.y + r.m[2][1] * p.z,
                 r.m[0][2] * p.x + r.m[1][2] * p.y + r.m[2][2] * p.z} +
          a->m_pos;
      q.Multiply(a->m_orient);
    }
    if (position) *position = p;
    if (orientation) *orientation = q;
  }

  static constexpr uint32_t kMoving = 1;
  static constexpr uint32_t kSpinning = 2;
  static constexpr uint32_t kScaled = 4;
  static constexpr uint32_t kCastsShadows = 8;

  int32_t m_visible = 1;
  Float3 m_pos;
  Float3 m_scale{1, 1, 1};
  float m_radius = 0;
  Quat m_orient;
  GK3DObject* m_child = nullptr;  // first child; the children are owned
  GK3DObject* m_sibling = nullptr;
  GK3DObject* m_parent = nullptr;  // not owned
  uint32_t m_flags = kCastsShadows;
  Float3 m_velocity;
  Float3 m_angvelocity;
  int32_t m_lastmove = 0;  // game time (ms) from which the motion applies
  const char* m_name = nullptr;

 private:
  void SetFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  void CopyValues(const GK3DObject& other) {
    m_visible = other.m_visible;
    m_pos = other.m_pos;
    m_scale = other.m_scale;
    m_radius = other.m_radius;
    m_orient = other.m_orient;
    m_flags = other.m_flags;
    m_velocity = other.m_velocity;
    m_angvelocity = other.m_angvelocity;
    m_name = other.m_name;
  }
};
