/*
 * Keeps a light's record and ties its registration with the supervisor to posting. An m_post of -1
 * marks a light that is not registered; Post and the destructor test it before removing the light.
 * Render and Draw are empty because the light takes effect through that registration, not through
 * the scene walk.
 */
#include "gk/scene/gklight.h"

#include "gk/supervisor/supervisor.h"

GKLight::GKLight(int32_t type) : m_lighttype(type) {
  // Being invisible, the light is skipped when a parent node renders its children or collects
  // shadow casters.
  m_visible = 0;
  m_radius = 100;
}

GKLight::GKLight(const GKLight& other) : GK3DObject(other), m_lighttype(other.m_lighttype) { CopyLight(other); }

GKLight& GKLight::operator=(const GKLight& other) {
  if (this == &other) return *this;
  GK3DObject::operator=(other);
  m_lighttype = other.m_lighttype;
  CopyLight(other);
  return *this;
}

void GKLight::CopyLight(const GKLight& other) {
  for (int i = 0; i < 3; ++i) m_lightcolor[i] = other.m_lightcolor[i];
  m_range = other.m_range;
  for (int i = 0; i < 3; ++i) m_falloff[i] = other.m_falloff[i];
  m_coneangle = other.m_coneangle;
  m_spot[0] = other.m_spot[0];
  m_spot[1] = other.m_spot[1];
  m_baseradius = other.m_baseradius;
  // The copy's entry is its own, filed only when the copy is posted.
}

GKLight::~GKLight() {
  if (m_post == -1) return;
  if (g_supervisor) g_supervisor->RemoveLight(this);
  m_post = -1;
}

GKObject* GKLight::Clone() { return new GKLight(*this); }

void GKLight::Render(GKGL* /*gl*/, int /*pass*/) {}

void GKLight::Draw(GKGL* /*gl*/) {}

void GKLight::Post(int list) {
  // A second registration would file the light twice.
  if (m_post != -1 && g_supervisor) g_supervisor->RemoveLight(this);
  m_post = list;
  if (g_supervisor) g_supervisor->AddLight(this);
}

void GKLight::Unpost(int /*list*/) {
  m_post = -1;
  if (g_supervisor) g_supervisor->RemoveLight(this);
}
