#pragma once
// Everything drawable is a GKObject: the render core moves, updates and draws
// the objects on its post lists every frame through the slots below.
//
// Stand-in until the scene objects are built: an object remembers the list
// it is posted on and checks posting and unposting, but no supervisor list
// holds it and nothing walks it. The scene-object work replaces this header
// in place.
#include <cstdint>

#include "gk/gkassert.h"

class GKGL;

class GKObject {
 public:
  GKObject() = default;
  // A copy is neither posted nor on the update list.
  GKObject(const GKObject&) {}
  GKObject& operator=(const GKObject&) { return *this; }

  // ---- slots 0 to 7 ----
  virtual ~GKObject() {
    if (m_post != -1) GKObject::Unpost(m_post);
    if (m_enableupdates != 0) GKAssertReport("gkobject", 24, "m_enableupdates==0");
  }
  // A copy made for instancing; null where a class cannot be copied.
  virtual GKObject* Clone() { return nullptr; }
  virtual void Move(float /*dt*/) {}
  virtual void Update(float /*dt*/) {}
  virtual void Render(GKGL* gl, int pass) {
    if (pass == 0) Draw(gl);
  }
  virtual void Draw(GKGL* /*gl*/) {}
  // 0 scene, 1 foreground, 2 overlay, -2 overlay front, 3 background,
  // 4 background front; other numbers only mark the object.
  virtual void Post(int list) {
    if (m_post != -1) GKAssertReport("gkobject", 45, "m_post==-1");
    m_post = list;
  }
  virtual void Unpost(int list) {
    if (m_post != list) GKAssertReport("gkobject", 63, "m_post==post");
    m_post = -1;
  }

  void EnableUpdates() { m_enableupdates = 1; }
  void DisableUpdates() { m_enableupdates = 0; }

  // The list the object is posted on; -1 for none.
  int32_t m_post = -1;
  int32_t m_enableupdates = 0;
};
