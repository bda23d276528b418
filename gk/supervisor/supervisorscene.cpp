#include "gk/supervisor/supervisorscene.h"

#include <algorithm>

#include "gk/scene/gklight.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

SupervisorScene::~SupervisorScene() {
  for (GKObjectList* list : {&m_backgroundlist, &m_scenelist, &m_foregroundlist, &m_overlaylist}) {
    for (GKObject* object : *list) object->m_postlist = nullptr;
  }
  for (GKObject* object : m_updatelist) object->m_updatelist = nullptr;
  for (GKLight* light : m_dynamiclights) {
    m_lightoctree.Remove(&light->m_octreeentry);
    light->m_octreeentry.object = nullptr;
  }
}

GKObjectList* SupervisorScene::AddToPostList(int32_t list, GKObject* object, GKObjectList::iterator* node) {
  GKObjectList* target = nullptr;
  bool front = false;
  switch (list) {
    case 0:
      target = &m_scenelist;
      break;
    case 1:
      target = &m_foregroundlist, front = true;
      break;
    case 2:
      target = &m_overlaylist;
      break;
    case -2:
      target = &m_overlaylist, front = true;
      break;
    case 3:
      target = &m_backgroundlist;
      break;
    case 4:
      target = &m_backgroundlist, front = true;
      break;
    default:
      return nullptr;
  }
  *node = front ? target->insert(target->begin(), object) : target->insert(target->end(), object);
  return target;
}

GKObjectList* SupervisorScene::AddToUpdateList(GKObject* object, GKObjectList::iterator* node) {
  *node = m_updatelist.insert(m_updatelist.end(), object);
  return &m_updatelist;
}

int32_t* SupervisorScene::WalkFlag(const GKObjectList* list) {
  if (list == &m_backgroundlist) return &m_walkingbackground;
  if (list == &m_scenelist) return &m_walkingscene;
  if (list == &m_foregroundlist) return &m_walkingforeground;
  if (list == &m_overlaylist) return &m_walkingoverlay;
  if (list == &m_updatelist) return &m_walkingupdate;
  return nullptr;
}

void SupervisorScene::RemoveFromList(GKObjectList* list, GKObjectList::iterator node) {
  const int32_t* walking = WalkFlag(list);
  // The pending node belongs to the list being walked, so it is only
  // compared while that list's flag is set.
  if (walking && *walking && m_pendingnode == node) ++m_pendingnode;
  list->erase(node);
}

void SupervisorScene::Walk(GKObjectList& list, int32_t& flag, bool move, float dt) {
  flag = 1;
  m_pendingnode = list.begin();
  while (flag && m_pendingnode != list.end()) {
    GKObject* object = *m_pendingnode;
    ++m_pendingnode;
    if (move)
      object->Move(dt);
    else
      object->Update(dt);
  }
  flag = 0;
}

void SupervisorScene::UpdateObjects(float dt) {
  if (!(dt > 0)) return;
  for (bool move : {true, false}) {
    Walk(m_updatelist, m_walkingupdate, move, dt);
    Walk(m_backgroundlist, m_walkingbackground, move, dt);
    Walk(m_scenelist, m_walkingscene, move, dt);
    Walk(m_foregroundlist, m_walkingforeground, move, dt);
  }
}

int32_t SupervisorScene::AddLight(GKLight* light) {
  if (!light) return -1;
  GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL();
  if (!gl || light->m_lighttype != 0) {
    // Registered twice, the light would be filed twice.
    RemoveDynamicLight(light);
    m_dynamiclights.push_back(light);
    light->m_octreeentry.object = light;
    light->m_radius = light->m_baseradius * (light->m_lighttype == 2 ? 3.0f : 2.0f);
    m_lightoctree.Insert(&light->m_octreeentry);
    return -1;
  }
  const int32_t index = gl->AddLight(light);
  m_hardwarelights.push_back({light, index});
  return index;
}

bool SupervisorScene::RemoveDynamicLight(GKLight* light) {
  auto it = std::find(m_dynamiclights.begin(), m_dynamiclights.end(), light);
  if (it == m_dynamiclights.end()) return false;
  m_lightoctree.Remove(&light->m_octreeentry);
  light->m_octreeentry.object = nullptr;
  m_dynamiclights.erase(it);
  return true;
}

void SupervisorScene::RemoveLight(GKLight* light) {
  if (!light) return;
  if (light->m_lighttype != 0) {
    RemoveDynamicLight(light);
    return;
  }
  auto it = std::find_if(m_hardwarelights.begin(), m_hardwarelights.end(),
                         [light](const HardwareLight& h) { return h.light == light; });
  if (it == m_hardwarelights.end()) {
    RemoveDynamicLight(light);
    return;
  }
  if (GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL()) gl->RemoveLight(it->index);
  m_hardwarelights.erase(it);
}
