/*
 * Places a background body relative to the camera eye and turns it by a constant spin; Update and
 * Post both advance the orientation through Spin, and a derived class brackets its drawing with
 * BeginDraw and, after a true answer only, PopMatrix.
 */
#include "gk/scene/bgbody.h"

#include "gk/gameclock.h"
#include "gk/scene/gk3dobject.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

void BGBody::Spin(float seconds) {
  const Float3 w = m_spin * seconds;
  // No turn leaves the orientation exactly as it is.
  if (w.x == 0 && w.y == 0 && w.z == 0) return;
  m_orientation.IntegrateAngularVelocity(w);
}

void BGBody::Update(float dt) { Spin(dt); }

void BGBody::Post(int /*list*/) {
  Spin(static_cast<float>(GetGameTimeMs()) * 0.001f);
  GKObject::Post(3);
}

void BGBody::Unpost(int /*list*/) { GKObject::Unpost(3); }

bool BGBody::BeginDraw(GKGL* gl, float radius) {
  if (!gl) return false;
  Float3 eye, target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  const Float3 centre = eye + m_offset;
  // Culling comes before the push, so a false answer leaves the matrix stack as it was and the
  // caller must not pop.
  if (g_supervisor && !SphereInFrustum(g_supervisor->m_frustumplanes, radius, centre)) return false;
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Translate(&centre);
  gl->RotateQuaternion(&m_orientation);
  return true;
}
