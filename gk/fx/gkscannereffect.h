#pragma once
// The scan sweep: a green fan in front of a ship whose sweep line crosses
// the arc once a second while the whole fan nods; after one second of
// nodding it takes itself out of its parent and off its post list. Ships
// attach it to their mesh object, post it on the scene list and restart it;
// to stop it they detach and unpost it.
//
// Stand-in until the effect objects are built: the settings, the two
// phases, posting and the self-removal; no geometry is built and nothing is
// drawn. The effects work replaces this header in place.
#include "gk/scene/gk3dobject.h"

class GKScannerEffect : public GK3DObject {
 public:
  // Ships use radius 300, arc 80 and nod 20 (degrees).
  GKScannerEffect(float radius, float arc, float nod) : m_sweepRadius(radius), m_arc(arc), m_nod(nod) {
    // Drawn from its own post list, never as a child of its parent.
    m_visible = 0;
  }
  GKScannerEffect(const GKScannerEffect&) = delete;
  GKScannerEffect& operator=(const GKScannerEffect&) = delete;
  ~GKScannerEffect() override {
    if (m_post != -1) GKScannerEffect::Unpost(m_post);
    DisableUpdates();
  }

  // A new scanner of the same settings.
  GKObject* Clone() override { return new GKScannerEffect(m_sweepRadius, m_arc, m_nod); }

  void Update(float dt) override {
    GK3DObject::Update(dt);
    m_sweepPhase += dt;
    if (m_sweepPhase >= 1) m_sweepPhase -= 1;
    m_nodPhase += dt;
    if (m_nodPhase >= 1) {
      m_nodPhase -= 1;
      // One nod is all: the sweep ends itself.
      if (m_parent) m_parent->RemoveChild(this);
      if (m_post != -1) Unpost(m_post);
    }
  }

  void Post(int list) override {
    GKObject::Post(list);
    if (!m_parent) EnableUpdates();
    Restart();
  }
  void Unpost(int list) override {
    GKObject::Unpost(list);
    if (!m_parent) DisableUpdates();
    Restart();
  }

  // The sweep starts over.
  void Restart() {
    m_sweepPhase = 0;
    m_nodPhase = 0;
  }

  float m_sweepPhase = 0;  // seconds, [0, 1)
  float m_nodPhase = 0;    // seconds, [0, 1)
  float m_sweepRadius;     // the fan's reach
  float m_arc;             // degrees
  float m_nod;             // degrees
};
