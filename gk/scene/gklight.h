#pragma once
// A light of the 3-D scene. While posted (whatever the list number) it is
// registered with the render core: a directional light becomes one of the
// driver's hardware lights, a point or spot light joins the dynamic lights
// that the render core files in its light octree. A graphics driver keeps the
// address of a light in one of its hardware light slots and reads its
// direction (the position of a directional light) and colour; the record
// stays its creator's.
#include <cstdint>

#include "gk/scene/gk3dobject.h"
#include "gk/scene/octreeentry.h"

class GKLight : public GK3DObject {
 public:
  // 0 directional (a hardware light of the driver), 1 point, 2 spot.
  explicit GKLight(int32_t type = 0);
  // The transform copy, then the light record; the copy is not registered
  // and has no octree entry.
  GKLight(const GKLight& other);
  GKLight& operator=(const GKLight& other);
  // Unregisters a posted light before its memory goes.
  ~GKLight() override;

  GKObject* Clone() override;
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL* gl) override;
  // Registers the light; posting a registered light registers it anew.
  void Post(int list) override;
  // Unregisters the light.
  void Unpost(int list) override;

  // Sets the radius and the unscaled base radius that the render core
  // widens when it files a dynamic light.
  void SetRadius(float radius) {
    m_baseradius = radius;
    m_radius = radius;
  }

  int32_t m_lighttype;
  float m_lightcolor[3] = {};
  float m_range = 100;
  float m_falloff[3] = {1, 0, 0};  // constant, linear, quadratic attenuation
  float m_coneangle = 0;           // radians; a spot light's cone
  // A spot light's terms derived from the cone angle: 1/sin and the squared
  // cosine of the angle.
  float m_spot[2] = {};
  // The radius before the render core widens it (x2, x3 for a spot light).
  float m_baseradius = 100;
  // How the render core files a dynamic light; its object is null while the
  // light is not filed.
  SceneOctreeEntry m_octreeentry;

 private:
  void CopyLight(const GKLight& other);
};
