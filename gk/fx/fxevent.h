#pragma once
// A placed effect: one running instance of an effect of the definitions
// database, a scene node whose emitters follow its world position and
// orientation. Owners read the finished flag to delete it.
//
// Stand-in until the placed effects are built: every event is inert, as one
// made for a name the database lacks: no emitters, finished at once. The
// mode, intensity and velocity given to it are kept for tests to read. The
// effects work replaces this header in place.
#include <cstdint>
#include <string>

#include "gk/fx/fxinfo.h"
#include "gk/scene/gk3dobject.h"

class FXEvent : public GK3DObject {
 public:
  FXEvent(const char* effectName, float scale, float delay)
      : m_effectName(effectName ? effectName : ""), m_scale(scale), m_delay(delay) {
    m_visible = 0;
    m_finished = !(g_fxinfo && effectName && g_fxinfo->FindEffect(effectName));
  }
  FXEvent(const FXEvent& other)
      : GK3DObject(other), m_effectName(other.m_effectName), m_scale(other.m_scale), m_delay(other.m_delay) {
    m_finished = !(g_fxinfo && g_fxinfo->FindEffect(m_effectName.c_str()));
  }

  GKObject* Clone() override { return new FXEvent(*this); }
  void Post(int list) override {
    SetMode(1);
    GKObject::Post(list);
  }
  void Unpost(int list) override {
    SetMode(-1);
    GKObject::Unpost(list);
  }

  // ---- slots 10 to 12 ----
  // +1 shown, -1 hidden.
  virtual void SetMode(int mode) { m_mode = mode; }
  virtual void SetIntensity(float intensity) { m_intensity = intensity; }
  virtual void SetVelocity(const Float3& velocity) { m_lastVelocity = velocity; }

  std::string m_effectName;
  float m_scale;
  float m_delay;
  int32_t m_mode = 1;
  float m_intensity = 1.0f;
  bool m_finished = true;
  Float3 m_lastVelocity;  // the last velocity passed down (stand-in record)
};
