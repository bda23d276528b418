/*
 * Keeps the object lists a scene is walked by, its lights, its mesh objects and fog volumes, and
 * the buckets that hold render nodes. Dynamic lights and meshes each have an octree, and the
 * overlaps found there are stored as links in two mirrored sets, one searched by mesh and one by
 * light. UpdateLightLinks and UpdateMeshLinks redo links after movement, and GatherLights reads
 * them to list the lights for one mesh. Lists can shrink while they are being walked, so removal
 * moves a shared pending node past the element it erases. A non-null object pointer in an octree
 * entry marks that entry as filed.
 */
#include "gk/supervisor/supervisorscene.h"

#include <algorithm>

#include "gk/gkassert.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

// Objects and lights are not deleted here. They may outlive the scene, so each pointer they hold
// into its lists and trees is cleared.
SupervisorScene::~SupervisorScene() {
  for (GKObjectList* list : {&m_backgroundlist, &m_scenelist, &m_foregroundlist, &m_overlaylist}) {
    for (GKObject* object : *list) object->m_postlist = nullptr;
  }
  for (GKObject* object : m_updatelist) object->m_updatelist = nullptr;
  for (GKLight* light : m_dynamiclights) {
    m_lightoctree.Remove(&light->m_octreeentry);
    light->m_octreeentry.object = nullptr;
  }
  for (GKObject* object : m_meshobjectList) {
    auto* mesh = static_cast<GKMeshObject*>(object);
    // A mesh without a first-level mesh was never filed, and ClearLights unfiles the rest, so
    // removal depends on the object pointer.
    if (mesh->m_octreeentry.object) m_meshoctree.Remove(&mesh->m_octreeentry);
    mesh->m_octreeentry.object = nullptr;
    mesh->m_handlevalid = 0;
    mesh->m_prims.clear();
  }
  for (GKObject* object : m_fogvolumeobjectList) {
    auto* volume = static_cast<GKMeshObject*>(object);
    volume->m_handlevalid = 0;
    volume->m_prims.clear();
  }
}

// Maps a list code to a list and an end of it, stores the new position in *node and returns the
// list. Codes 1, -2 and 4 insert at the front, so adding A and then B with code 1 leaves B before
// A. An unknown code returns null and leaves *node unwritten.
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

// Lists are recognised by address. A list that is not one of these five has no walk flag, and
// RemoveFromList then just erases.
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
  // Erasing invalidates the node, so the pending node has to be moved on before this.
  list->erase(node);
}

void SupervisorScene::ReportNullEntry() { GKAssertReport("superrender", __LINE__, "tmpobjectnode!=NULL"); }

// Returns a device index only for a type 0 light added while a GKGL is current. Otherwise the
// light is filed as dynamic and the result is -1, so -1 does not by itself mean failure.
int32_t SupervisorScene::AddLight(GKLight* light) {
  if (!light) return -1;
  GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL();
  if (!gl || light->m_lighttype != 0) {
    // Registered twice, the light would be filed twice.
    RemoveDynamicLight(light);
    m_dynamiclights.push_back(light);
    light->m_octreeentry.object = light;
    // The radius must be set before LinkLight queries with it. A base radius of 10 becomes 30 for
    // type 2 and 20 for other types.
    light->m_radius = light->m_baseradius * (light->m_lighttype == 2 ? 3.0f : 2.0f);
    m_lightoctree.Insert(&light->m_octreeentry);
    LinkLight(light);
    return -1;
  }
  const int32_t index = gl->AddLight(light);
  m_hardwarelights.push_back({light, index});
  return index;
}

// Returns false and changes nothing when the light is not registered as dynamic, which lets
// AddLight call it without checking first.
bool SupervisorScene::RemoveDynamicLight(GKLight* light) {
  auto it = std::find(m_dynamiclights.begin(), m_dynamiclights.end(), light);
  if (it == m_dynamiclights.end()) return false;
  m_lightoctree.Remove(&light->m_octreeentry);
  light->m_octreeentry.object = nullptr;
  UnlinkLight(light);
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
    // A type 0 light added while no GKGL was current was filed as dynamic, so it is looked for
    // there too.
    RemoveDynamicLight(light);
    return;
  }
  if (GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL()) gl->RemoveLight(it->index);
  m_hardwarelights.erase(it);
}

// Swaps the light in the second hardware entry but keeps that entry's device index. With fewer
// than two entries nothing happens.
void SupervisorScene::SetSecondLight(GKLight* light) {
  if (m_hardwarelights.size() < 2) return;
  HardwareLight& second = m_hardwarelights[1];
  second.light = light;
  if (GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL()) gl->SetLight(second.index, light);
}

void SupervisorScene::ClearLights() {
  // Null object pointers mark the entries as unfiled, so a later RemoveMeshObject does not try to
  // take a mesh out of the emptied octree. The meshes themselves stay in their list.
  for (GKLight* light : m_dynamiclights) light->m_octreeentry.object = nullptr;
  for (GKObject* object : m_meshobjectList) static_cast<GKMeshObject*>(object)->m_octreeentry.object = nullptr;
  m_lightoctree.Clear();
  m_meshoctree.Clear();
  for (GKLight* light : m_dynamiclights) light->m_octreeentry.ClearCells();
  for (GKObject* object : m_meshobjectList) static_cast<GKMeshObject*>(object)->m_octreeentry.ClearCells();
  m_meshlightlinks.clear();
  m_lightmeshlinks.clear();
  m_dynamiclights.clear();
  m_hardwarelights.clear();
}

void SupervisorScene::AddLink(GKMeshObject* mesh, GKLight* light) {
  // Both halves carry the same number, which lets Unlink rebuild the exact mirror entry from
  // either side.
  const uint64_t order = m_linksMade++;
  m_meshlightlinks.insert({mesh, order, light});
  m_lightmeshlinks.insert({light, order, mesh});
}

// Adds links without dropping old ones. Since each link gets a fresh number, a light that already
// has links must go through UnlinkLight first or its pairs would be stored twice.
void SupervisorScene::LinkLight(GKLight* light) {
  OctreeResults().clear();
  m_meshoctree.QuerySphere(light->m_pos, light->m_radius);
  for (SceneOctreeEntry* entry : OctreeResults()) {
    AddLink(static_cast<GKMeshObject*>(entry->object), light);
  }
}

void SupervisorScene::LinkMeshObject(GKMeshObject* mesh) {
  Float3 position = mesh->m_pos;
  mesh->GetWorldTransform(&position, nullptr);
  // The result list is shared with LinkLight, whose hits are meshes. Clearing it keeps those out
  // of the cast to GKLight below.
  OctreeResults().clear();
  m_lightoctree.QuerySphere(position, mesh->m_radius);
  for (SceneOctreeEntry* entry : OctreeResults()) {
    AddLink(mesh, static_cast<GKLight*>(entry->object));
  }
}

namespace {

// Drops every link of key from `from` and its other halves from `mirror`.
template <typename A, typename B>
void Unlink(LinkSet<A, B>& from, LinkSet<B, A>& mirror, A* key) {
  // The mirror entries are built from the links in this range, so they must be erased before the
  // range is. For a mesh key, {mesh, 7, light} here removes {light, 7, mesh} from the mirror.
  auto [first, last] = from.equal_range(key);
  for (auto it = first; it != last; ++it) mirror.erase(Link<B, A>{it->second, it->order, key});
  from.erase(first, last);
}

}  // namespace

void SupervisorScene::UnlinkLight(GKLight* light) { Unlink(m_lightmeshlinks, m_meshlightlinks, light); }

void SupervisorScene::UnlinkMeshObject(GKMeshObject* mesh) { Unlink(m_meshlightlinks, m_lightmeshlinks, mesh); }

void SupervisorScene::UpdateLightLinks() {
  for (GKLight* light : m_dynamiclights) {
    // Lights for which Update returns false keep their present links.
    if (m_lightoctree.Update(&light->m_octreeentry)) {
      UnlinkLight(light);
      LinkLight(light);
    }
  }
}

// Works in two passes: the first updates the octree and marks meshes, the second rebuilds links
// for the marked ones. Meshes just added arrive already marked by AddMeshObject and get their
// links here.
void SupervisorScene::UpdateMeshLinks() {
  m_walkingmeshes = 1;
  m_meshpendingnode = m_meshobjectList.begin();
  while (m_walkingmeshes && m_meshpendingnode != m_meshobjectList.end()) {
    auto* mesh = static_cast<GKMeshObject*>(*m_meshpendingnode);
    // Stepping on before the mesh is handled means its removal cannot break the walk. If the next
    // mesh is removed instead, RemoveMeshObject advances the pending node.
    ++m_meshpendingnode;
    if (mesh->m_octreeentry.object && m_meshoctree.Update(&mesh->m_octreeentry)) mesh->m_relink = 1;
  }
  m_walkingmeshes = 0;
  for (GKObject* object : m_meshobjectList) {
    auto* mesh = static_cast<GKMeshObject*>(object);
    if (!mesh->m_relink) continue;
    // A light added since the mesh was filed may already have linked it, so old links go first to
    // avoid pairs being stored twice.
    UnlinkMeshObject(mesh);
    LinkMeshObject(mesh);
    mesh->m_relink = 0;
  }
}

int32_t SupervisorScene::GatherLights(const Float3& position, float radius, std::vector<GatheredLight>& out,
                                      GKMeshObject* mesh) {
  out.clear();
  GKGL* gl = static_cast<Supervisor*>(this)->CurrentGKGL();
  if (static_cast<Supervisor*>(this)->m_firstLightOnly) {
    if (GKLight* first = gl ? gl->GetLight(0) : nullptr) out.push_back({first, -100.0f});
    return static_cast<int32_t>(out.size());
  }
  // Hardware lights get keys -100, -99, -98 and so on, which sort ahead of dynamic lights, whose
  // key is a squared distance and so not negative.
  for (const HardwareLight& h : m_hardwarelights) out.push_back({h.light, static_cast<float>(out.size()) - 100.0f});
  if (g_max_shader_lights > 2 && mesh && !mesh->m_parent) {
    auto [first, last] = m_meshlightlinks.equal_range(mesh);
    for (auto it = first; it != last; ++it) {
      GKLight* light = it->second;
      const float* c = light->m_lightcolor;
      // Skips nearly black lights. A colour of 0.05 in each channel sums to 0.0075 and is dropped,
      // while 0.06 gives 0.0108 and is kept.
      if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 0.01f) continue;
      const float d = LengthSquared(position - light->m_pos);
      // Links can be wider than the real reach, so the distance is tested again. With a range of
      // 10 and a mesh radius of 5, type 2 reaches 35, so d may be up to 1225; type 1 reaches 25,
      // or 625.
      const float r = light->m_range * (light->m_lighttype == 2 ? 3.0f : 2.0f) + radius;
      if (d <= r * r && (light->m_lighttype == 1 || light->m_lighttype == 2)) out.push_back({light, d});
    }
  }
  // Up to ten lights stay in gathering order, hardware first and then linked. Larger lists are
  // sorted nearest first but not cut, so the caller receives the full count.
  if (out.size() > 10) {
    std::stable_sort(out.begin(), out.end(),
                     [](const GatheredLight& a, const GatheredLight& b) { return a.key < b.key; });
  }
  return static_cast<int32_t>(out.size());
}

GKObjectList::iterator SupervisorScene::AddMeshObject(GKMeshObject* mesh) {
  // A mesh with no first-level mesh stays out of the octree, so LinkLight cannot find it.
  if (!mesh->m_lods.empty() && mesh->m_lods.front().mesh) {
    mesh->m_octreeentry.object = mesh;
    m_meshoctree.Insert(&mesh->m_octreeentry);
    mesh->m_relink = 1;
  } else {
    mesh->m_octreeentry.object = nullptr;
    mesh->m_relink = 0;
  }
  // Without this test FogStateOf would return 0 for an empty list and raise a starting level of -1
  // to 0.
  if (!m_fogvolumeobjectList.empty()) {
    Float3 position;
    mesh->GetWorldTransform(&position, nullptr);
    // Only raised: an object starts at -1 and keeps the deepest fog found.
    mesh->m_foglevel = std::max(mesh->m_foglevel, FogStateOf(position, mesh->m_radius));
  }
  return m_meshobjectList.insert(m_meshobjectList.end(), mesh);
}

// Searches for the node first, so one that is not in the list is reported and nothing is changed.
void SupervisorScene::RemoveMeshObject(GKObjectList::iterator node) {
  auto found = m_meshobjectList.begin();
  while (found != m_meshobjectList.end() && found != node) ++found;
  if (found == m_meshobjectList.end()) {
    GKAssertReport("supervisor", __LINE__, "__i != m_meshobjectList.end()");
    return;
  }
  auto* mesh = static_cast<GKMeshObject*>(*node);
  if (mesh->m_octreeentry.object) {
    m_meshoctree.Remove(&mesh->m_octreeentry);
    mesh->m_octreeentry.object = nullptr;
  }
  UnlinkMeshObject(mesh);
  if (m_walkingmeshes && m_meshpendingnode == node) ++m_meshpendingnode;
  m_meshobjectList.erase(node);
}

GKObjectList::iterator SupervisorScene::AddFogVolume(GKMeshObject* volume) {
  if (volume->m_volumeshape) {
    for (GKObject* object : m_meshobjectList) {
      auto* mesh = static_cast<GKMeshObject*>(object);
      Float3 position;
      mesh->GetWorldTransform(&position, nullptr);
      mesh->m_foglevel = FogVolumeState(position, mesh->m_radius, volume);
    }
  }
  // Fog volumes are not filed in the mesh octree here, and the null pointer makes RemoveFogVolume
  // skip the octree removal.
  volume->m_octreeentry.object = nullptr;
  return m_fogvolumeobjectList.insert(m_fogvolumeobjectList.end(), volume);
}

void SupervisorScene::RemoveFogVolume(GKObjectList::iterator node) {
  auto found = m_fogvolumeobjectList.begin();
  while (found != m_fogvolumeobjectList.end() && found != node) ++found;
  if (found == m_fogvolumeobjectList.end()) {
    GKAssertReport("supervisor", __LINE__, "__i != m_fogvolumeobjectList.end()");
    return;
  }
  auto* volume = static_cast<GKMeshObject*>(*node);
  if (volume->m_octreeentry.object) {
    m_meshoctree.Remove(&volume->m_octreeentry);
    volume->m_octreeentry.object = nullptr;
  }
  UnlinkMeshObject(volume);
  // One pending node serves the walks of both lists; only a node of this
  // list can equal this node.
  if (m_walkingmeshes && m_meshpendingnode == node) ++m_meshpendingnode;
  m_fogvolumeobjectList.erase(node);
}

void SupervisorScene::RemoveBackgroundNode(GKObjectList::iterator node) { RemoveFromList(&m_backgroundlist, node); }

// Gives the highest state over the fog volumes, so states 1 and 2 yield 2. With no volumes it is
// 0.
int32_t SupervisorScene::FogStateOf(const Float3& point, float radius) const {
  int32_t state = 0;
  for (GKObject* object : m_fogvolumeobjectList)
    state = std::max(state, FogVolumeState(point, radius, static_cast<const GKMeshObject*>(object)));
  return state;
}

RenderNodeList& SupervisorScene::BucketOf(const MeshPart* part) {
  const SuperMaterial* material = part && part->prim ? part->prim->material : nullptr;
  const uint32_t flags = material ? material->flags : 0;
  // Tested before bit 1, so flags of 0x8001 choose the flagged bucket. A missing part, prim or
  // material counts as flags 0 and goes to the opaque one.
  if (flags & 0x8000) return m_flaggedbucket;
  if (flags & 1) return m_translucentbucket;
  return m_opaquebucket;
}

RenderNodeList::iterator SupervisorScene::AddRenderNode(MeshPart* part, GKMeshObject* mesh) {
  RenderNodeList& bucket = BucketOf(part);
  return bucket.insert(bucket.end(), RenderNode{part, mesh});
}

// The bucket is worked out again from the part, so the material flags that chose it must not
// change while the node is filed. Otherwise the erase would go to a list that does not hold the
// node.
void SupervisorScene::RemoveRenderNode(RenderNodeList::iterator node) { BucketOf(node->part).erase(node); }
