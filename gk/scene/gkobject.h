#pragma once
// Everything drawable is a GKObject: posted on one of the render core's post
// lists, it is moved, updated and drawn every frame through the slots below,
// in this order; every subclass in the system keeps it.
//
// The graphics plug-in reads lights through this header and its subclasses':
// they include only the standard library, the math headers and include/.
#include <cstdint>
#include <list>

class GKGL;
class GKObject;
class GKWnd;

// The render core's object lists; a node handle stays valid until its node
// is removed.
using GKObjectList = std::list<GKObject*>;

class GKObject {
 public:
  GKObject() = default;
  // A copy is neither posted nor on the update list.
  GKObject(const GKObject&) {}
  GKObject& operator=(const GKObject&) { return *this; }

  // ---- slots 0 to 7 ----
  // Unposts the object; it must already be off the update list.
  virtual ~GKObject();
  // A copy made for instancing; null where a class cannot be copied.
  virtual GKObject* Clone() = 0;
  // Before the camera is placed.
  virtual void Move(float dt);
  // After the camera is placed.
  virtual void Update(float dt) = 0;
  // Pass 0 opaque, pass 1 translucent; here Draw in pass 0.
  virtual void Render(GKGL* gl, int pass);
  // The object's own geometry; the overlay list gets only this call.
  virtual void Draw(GKGL* gl);
  // 0 scene (end), 1 foreground (front), 2 overlay (end), -2 overlay (front),
  // 3 background (end), 4 background (front); other numbers only set m_post.
  virtual void Post(int list);
  // Must name the list the object is on.
  virtual void Unpost(int list);

  // The update list: the render core calls Move and Update of the objects on
  // it. Both do nothing when the object is already where asked.
  void EnableUpdates();
  void DisableUpdates();

  // Whether the window and every ancestor are shown (the window toolkit's).
  static bool IsShownWithParents(const GKWnd* window);

  // The list the object is posted on; -1 for none.
  int32_t m_post = -1;
  GKObjectList::iterator m_postnode{};
  int32_t m_enableupdates = 0;
  GKObjectList::iterator m_updatenode{};
  // The lists holding the two nodes; null while a node is on no list (the
  // list number names none, or no render core was there to take it).
  GKObjectList* m_postlist = nullptr;
  GKObjectList* m_updatelist = nullptr;
};
