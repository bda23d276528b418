/*
 * Keeps an object's membership in the post lists and the update list. The number or flag records
 * what was asked, while a separate list pointer records whether a list really took the node, so
 * removal is skipped when none did. Posting twice, or unposting from another list, is reported and
 * changes nothing.
 */
#include "gk/scene/gkobject.h"

#include "gk/gkassert.h"
#include "gk/supervisor/supervisor.h"

GKObject::~GKObject() {
  // Overrides are out of reach in a base destructor, so a subclass with its own Unpost must call
  // it earlier.
  if (m_post != -1) GKObject::Unpost(m_post);
  if (m_enableupdates != 0) {
    GKAssertReport("gkobject", 24, "m_enableupdates==0");
    // The report continues: the object must not stay behind on the list.
    DisableUpdates();
  }
}

void GKObject::Move(float /*dt*/) {}

void GKObject::Render(GKGL* gl, int pass) {
  if (pass == 0) Draw(gl);
}

void GKObject::Draw(GKGL* /*gl*/) {}

void GKObject::Post(int list) {
  if (m_post != -1) {
    // The object stays on the list it is on.
    GKAssertReport("gkobject", 45, "m_post==-1");
    return;
  }
  m_post = list;
  if (g_supervisor) m_postlist = g_supervisor->AddToPostList(list, this, &m_postnode);
}

void GKObject::Unpost(int list) {
  if (m_post != list) {
    GKAssertReport("gkobject", 63, "m_post==post");
    return;
  }
  m_post = -1;
  if (!m_postlist) return;
  GKObjectList* from = m_postlist;
  m_postlist = nullptr;
  if (g_supervisor)
    g_supervisor->RemoveFromList(from, m_postnode);
  else
    from->erase(m_postnode);
}

void GKObject::EnableUpdates() {
  if (m_enableupdates) return;
  m_enableupdates = 1;
  if (g_supervisor) m_updatelist = g_supervisor->AddToUpdateList(this, &m_updatenode);
}

void GKObject::DisableUpdates() {
  if (!m_enableupdates) return;
  m_enableupdates = 0;
  if (!m_updatelist) return;
  GKObjectList* from = m_updatelist;
  m_updatelist = nullptr;
  if (g_supervisor)
    g_supervisor->RemoveFromList(from, m_updatenode);
  else
    from->erase(m_updatenode);
}
