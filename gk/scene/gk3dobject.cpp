/*
 * Keeps a tree of transform nodes that own their children through a singly linked sibling list.
 * Move integrates motion from the game clock, Render nests each node's matrix inside its parent's,
 * and GetWorldTransform walks the parent chain to find a placement without the driver. The
 * velocity setters keep the motion flags in step with the vectors, and Move integrates a vector
 * only while its flag is set.
 */
#include "gk/scene/gk3dobject.h"

#include <cmath>

#include "gk/gameclock.h"
#include "gk/gkmatrix.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

namespace {

// Any component other than 0 (a NaN included).
bool IsNonZero(const Float3& v) { return !(v.x == 0 && v.y == 0 && v.z == 0); }

}  // namespace

GK3DObject::GK3DObject(const GK3DObject& other) : GKObject(other) {
  CopyValues(other);
  for (GK3DObject* c = other.m_child; c; c = c->m_sibling) {
    GKObject* copy = c->Clone();
    if (!copy) continue;
    // The child list can hold transform nodes only, so a clone of another kind is deleted rather
    // than linked.
    auto* node = dynamic_cast<GK3DObject*>(copy);
    if (node)
      AddChild(node);
    else
      delete copy;
  }
}

GK3DObject& GK3DObject::operator=(const GK3DObject& other) {
  if (this != &other) CopyValues(other);
  return *this;
}

GK3DObject::~GK3DObject() {
  while (GK3DObject* c = m_child) {
    // Unlinking before the delete means the child's destructor sees no parent or siblings, and the
    // loop reads a live head each time.
    m_child = c->m_sibling;
    c->m_parent = nullptr;
    c->m_sibling = nullptr;
    delete c;
  }
}

// Leaves the links and m_lastmove alone, so an assigned node keeps its place in its own tree.
void GK3DObject::CopyValues(const GK3DObject& other) {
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

GKObject* GK3DObject::Clone() { return nullptr; }

void GK3DObject::Move(float dt) {
  // The motion follows the game clock's frame time, not dt.
  const int32_t now = g_game_clock ? g_game_clock->time : m_lastmove;
  // Unsigned subtraction stays correct when the clock wraps, where signed overflow would be
  // undefined: from 2147483647 to -2147483648 is 1 ms.
  const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_lastmove));
  const float elapsed = static_cast<float>(ms) * 0.001f;
  // Advanced even while no motion flag is set, so a node that starts moving later does not jump by
  // the time it stood still.
  m_lastmove = now;
  if ((m_flags & kMoving) && elapsed != 0) m_pos = m_pos + m_velocity * elapsed;
  if ((m_flags & kSpinning) && elapsed != 0) m_orient.IntegrateAngularVelocity(m_angvelocity * elapsed);
  for (GK3DObject *c = m_child, *next; c; c = next) {
    // Read before the call, so the walk goes on even if the child unlinks itself while moving.
    next = c->m_sibling;
    c->Move(dt);
  }
}

void GK3DObject::Update(float dt) {
  for (GK3DObject *c = m_child, *next; c; c = next) {
    next = c->m_sibling;
    c->Update(dt);
  }
}

void GK3DObject::Render(GKGL* gl, int pass) {
  // Only pass 0 calls Draw, so a childless node has nothing to do in the other passes.
  if (!m_visible || (pass != 0 && !m_child)) return;
  gl->PushMatrix();
  gl->Translate(&m_pos);
  gl->RotateQuaternion(&m_orient);
  if (m_flags & kScaled) gl->Scale(&m_scale);
  if (pass == 0) Draw(gl);
  for (GK3DObject* c = m_child; c; c = c->m_sibling) {
    if (c->m_visible) c->Render(gl, pass);
  }
  gl->PopMatrix();
}

void GK3DObject::CollectShadowCasters(ShadowCasterList& list) {
  for (GK3DObject* c = m_child; c; c = c->m_sibling) {
    if (c->m_visible) c->CollectShadowCasters(list);
  }
}

void GK3DObject::Detach() {}

void GK3DObject::SetVelocity(const Float3& v) {
  m_velocity = v;
  m_flags = IsNonZero(v) ? (m_flags | kMoving) : (m_flags & ~kMoving);
}

void GK3DObject::SetAngularVelocity(const Float3& v) {
  m_angvelocity = v;
  m_flags = IsNonZero(v) ? (m_flags | kSpinning) : (m_flags & ~kSpinning);
}

void GK3DObject::AddChild(GK3DObject* child) {
  if (!child) return;
  child->m_parent = this;
  child->m_sibling = nullptr;
  GK3DObject** tail = &m_child;
  while (*tail) tail = &(*tail)->m_sibling;
  *tail = child;
}

void GK3DObject::RemoveChild(GK3DObject* child) {
  for (GK3DObject** link = &m_child; *link; link = &(*link)->m_sibling) {
    if (*link != child) continue;
    *link = child->m_sibling;
    child->m_parent = nullptr;
    child->m_sibling = nullptr;
    // Detach comes last, with the links already cleared, and the child is not touched afterwards.
    child->Detach();
    return;
  }
}

// Carries the node's pose outward one ancestor at a time: scale, rotate, then add the ancestor's
// position, which matches the nesting in Render. A node at (1,0,0) under an unrotated parent at
// (10,0,0) with kScaled set and a scale of 2 ends at (12,0,0).
void GK3DObject::GetWorldTransform(Float3* position, Quat* orientation) const {
  Float3 p = m_pos;
  Quat q = m_orient;
  for (const GK3DObject* a = m_parent; a; a = a->m_parent) {
    Matrix3 r;
    QuatToMatrix3(r, a->m_orient);
    if (a->m_flags & kScaled) p = {p.x * a->m_scale.x, p.y * a->m_scale.y, p.z * a->m_scale.z};
    p = Float3{r.m[0][0] * p.x + r.m[1][0] * p.y + r.m[2][0] * p.z, r.m[0][1] * p.x + r.m[1][1] * p.y + r.m[2][1] * p.z,
               r.m[0][2] * p.x + r.m[1][2] * p.y + r.m[2][2] * p.z} +
        a->m_pos;
    q.Multiply(a->m_orient);
  }
  if (position) *position = p;
  if (orientation) *orientation = q;
}

bool GK3DObject::IsVisible(const FrustumPlanes& planes) const {
  Float3 centre = m_pos;
  if (m_parent) GetWorldTransform(&centre, nullptr);
  return SphereInFrustum(planes, m_radius, centre);
}

bool SphereInFrustum(const FrustumPlanes& planes, float radius, const Float3& centre) {
  for (const Plane& p : planes.plane) {
    // A sphere is out only when it lies wholly behind one plane: with its centre 5 behind, radius
    // 5 still touches and stays in, while radius 4 is culled.
    if (p.normal.x * centre.x + p.normal.y * centre.y + p.normal.z * centre.z + p.d + radius < 0) return false;
  }
  return true;
}

float GetCameraDistance(float radius, const Float3& centre) {
  if (!g_supervisor || !SphereInFrustum(g_supervisor->m_frustumplanes, radius, centre)) return 0;
  const float distance = std::sqrt(LengthSquared(centre - g_supervisor->m_camerapos));
  // The floor keeps a visible centre right at the camera distinct from the 0 that means culled.
  return distance < 0.001f ? 0.001f : distance;
}
