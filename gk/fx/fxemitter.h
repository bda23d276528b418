#pragma once
// The emitter interface: the working parts of a placed effect. The factory
// keeps one prototype emitter per definition and hands out copies; a placed
// effect writes each copy's world position and orientation before it updates
// it once per frame.
//
// Stand-in until the emitter kinds are built (the emitter base with its
// particle, compound, trail and continuous kinds): the slots in their order
// and the members every emitter has, with the base's own simple behaviour;
// nothing reads a definition yet. The emitter work completes this header in
// place and registers its kinds with the factory by type id.
#include <cstdint>

#include "gk/gkquat.h"
#include "gk/gkvector.h"

class FXEmitter {
 public:
  FXEmitter() = default;
  FXEmitter& operator=(const FXEmitter&) = delete;
  virtual ~FXEmitter() = default;

  // Sets the effective scale and what the kind scales with it.
  virtual void SetScale(float scale) = 0;
  // A new emitter of the same kind and definition values with a fresh
  // run-time state; the caller owns it.
  virtual FXEmitter* Clone() = 0;
  // One frame of dt seconds; 0 when the emitter has finished for good.
  virtual int Update(float dt) = 0;
  virtual void SetMode(int mode) { m_mode = mode; }
  virtual void SetIntensity(float intensity) { m_intensity = intensity; }
  virtual void SetDelay(float /*delay*/) {}
  // Kept as the parent velocity only when the kind inherits it.
  virtual void SetVelocity(const Float3& velocity) {
    if (m_useParentVelocity) m_parentVelocity = velocity;
  }

  Quat m_orientation;
  Float3 m_position;
  Float3 m_parentVelocity;
  float m_scale = 1.0f;
  float m_intensity = 1.0f;
  int32_t m_mode = 1;
  bool m_useParentVelocity = false;

 protected:
  // A copy keeps intensity, mode and the flag; it starts at the identity
  // orientation without a parent velocity.
  FXEmitter(const FXEmitter& other)
      : m_scale(other.m_scale),
        m_intensity(other.m_intensity),
        m_mode(other.m_mode),
        m_useParentVelocity(other.m_useParentVelocity) {}
};
