#pragma once
// What planets, rings and background meshes share: they sit at a fixed
// offset from the camera eye, so they never come nearer however far the
// player flies, and turn at a constant angular velocity.
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class BGBody : public GKObject {
 public:
  BGBody() = default;
  BGBody(const BGBody&) = delete;
  BGBody& operator=(const BGBody&) = delete;

  GKObject* Clone() override { return nullptr; }
  // Turns by the spin over dt.
  void Update(float dt) override;
  void Draw(GKGL*) override {}
  // Turns to where the spin has brought it by the game time, then goes on
  // the background list whatever the list.
  void Post(int list) override;
  void Unpost(int list) override;

  Float3 m_offset;
  Quat m_orientation;
  Float3 m_spin;  // radians per second about each axis

 protected:
  // Culls the sphere of that radius at eye + offset against the render
  // core's frustum; when it is visible, pushes a matrix placed there and
  // turned by the orientation and answers true.
  bool BeginDraw(GKGL* gl, float radius);
  void Spin(float seconds);
};
