#pragma once
// The supervisor's scene bookkeeping: the post lists and the update list
// with their walk flags and shared pending node, the mesh object and fog
// volume lists, the render buckets, the lights (hardware lights with the
// driver, the others in a light octree linked to the mesh objects they
// reach), and the frustum planes and camera position that distance tests
// read. Game thread only; every octree query clears the shared result list.
#include <cstdint>
#include <list>
#include <vector>

#include "gk/gkgeometry.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"
#include "gk/scene/sceneoctree.h"
#include "gk/supervisor/gatheredlight.h"
#include "gk/supervisor/lightlinks.h"
#include "gk/supervisor/renderbuckets.h"

class GKLight;
class GKMeshObject;

// A light gathered for a drawn part, with its sort key: hardware lights
// -100, -99, ... in list order, dynamic lights their squared distance.
// Where a point with a radius lies against a fog volume's collision model:
// 2 inside, deeper than the radius plus the volume's boundary thickness; 1
// near its surface; 0 outside, farther than the radius.
int32_t FogVolumeState(const Float3& point, float radius, const GKMeshObject* volume);

// The render buckets' node handle; valid until the node is removed.
using RenderNodeList = std::list<RenderNode>;

class SupervisorScene {
 public:
  SupervisorScene(const SupervisorScene&) = delete;
  SupervisorScene& operator=(const SupervisorScene&) = delete;

  // Files the object on the list a post-list number names (0, 1, 2, -2, 3,
  // 4) and returns that list with *node set; null for other numbers.
  GKObjectList* AddToPostList(int32_t list, GKObject* object, GKObjectList::iterator* node);
  GKObjectList* AddToUpdateList(GKObject* object, GKObjectList::iterator* node);
  // Removes a node; a walk of that list that would visit it next goes on
  // after it.
  void RemoveFromList(GKObjectList* list, GKObjectList::iterator node);
  // Visits every object of one of the render core's lists in order with
  // that list's walk state: an object leaving the list during a visit (its
  // own or the next one) does not break the walk, and clearing the walk flag
  // stops it after the current object. A null entry is reported and skipped.
  template <class Visit>
  void WalkList(GKObjectList& list, Visit&& visit);

  // A directional light with a driver takes a hardware light and its index
  // is returned; any other joins the dynamic lights and the light octree,
  // its radius the base radius x2 (x3 for a spot light), and -1 is returned.
  int32_t AddLight(GKLight* light);
  // The reverse; a light registered nowhere changes nothing.
  void RemoveLight(GKLight* light);
  // Replaces the light of the second hardware entry (a background restoring
  // its own); nothing with fewer than two.
  void SetSecondLight(GKLight* light);
  // Empties both octrees, both link maps and both light lists; the driver's
  // light slots are kept.
  void ClearLights();
  // The lights that reach a sphere, into out (emptied first): the hardware
  // lights, then the lights linked to a parentless mesh object that reach
  // it. More than ten come back sorted by key. Returns the count.
  int32_t GatherLights(const Float3& position, float radius, std::vector<GatheredLight>& out, GKMeshObject* mesh);

  // The links between dynamic lights and the mesh objects they reach; a
  // pair is in both maps or in neither.
  void LinkLight(GKLight* light);
  // One link of a mesh object and a light, on both sides.
  void AddLink(GKMeshObject* mesh, GKLight* light);
  void UnlinkLight(GKLight* light);
  void LinkMeshObject(GKMeshObject* mesh);
  void UnlinkMeshObject(GKMeshObject* mesh);
  // Refile the moved lights (mesh objects) in their octree and link them
  // again.
  void UpdateLightLinks();
  void UpdateMeshLinks();

  // Files a mesh object (and its mesh octree entry when it has a mesh) on
  // the mesh object list; the node is returned.
  GKObjectList::iterator AddMeshObject(GKMeshObject* mesh);
  // The node must be on the list; a walk of it goes on after the node.
  void RemoveMeshObject(GKObjectList::iterator node);
  // Files a fog volume; with a collision model it sets the fog state of
  // every listed mesh object against it, replacing the earlier one.
  GKObjectList::iterator AddFogVolume(GKMeshObject* volume);
  // The node must be on the fog volume list.
  void RemoveFogVolume(GKObjectList::iterator node);
  // A node of the background list; a walk of it goes on after the node.
  void RemoveBackgroundNode(GKObjectList::iterator node);
  // The largest fog state of a point against the fog volumes; 0 with none.
  int32_t FogStateOf(const Float3& point, float radius) const;

  // Files {part, mesh} by its material's flags: 0x8000 the flagged bucket,
  // else bit 0 the translucent bucket, else the opaque bucket.
  RenderNodeList::iterator AddRenderNode(MeshPart* part, GKMeshObject* mesh);
  // Takes the node out of the bucket the same test names.
  void RemoveRenderNode(RenderNodeList::iterator node);
  RenderNodeList& BucketOf(const MeshPart* part);

  GKObjectList m_backgroundlist;
  GKObjectList m_scenelist;
  GKObjectList m_foregroundlist;
  GKObjectList m_overlaylist;
  GKObjectList m_updatelist;
  int32_t m_walkingbackground = 0;
  int32_t m_walkingscene = 0;
  int32_t m_walkingforeground = 0;
  int32_t m_walkingoverlay = 0;
  int32_t m_walkingupdate = 0;
  GKObjectList::iterator m_pendingnode{};

  struct HardwareLight {
    GKLight* light;
    int32_t index;
  };
  std::vector<HardwareLight> m_hardwarelights;
  std::vector<GKLight*> m_dynamiclights;
  SceneOctree m_lightoctree;
  SceneOctree m_meshoctree;
  LinkSet<GKMeshObject, GKLight> m_meshlightlinks;
  LinkSet<GKLight, GKMeshObject> m_lightmeshlinks;
  uint64_t m_linksMade = 0;  // the number the next link gets
  // The mesh object list, walked with its own flag and pending node.
  GKObjectList m_meshobjectList;
  int32_t m_walkingmeshes = 0;
  // The fog volume list shares the mesh walk's flag and pending node.
  GKObjectList m_fogvolumeobjectList;
  GKObjectList::iterator m_meshpendingnode{};

  RenderNodeList m_opaquebucket;
  RenderNodeList m_flaggedbucket;
  RenderNodeList m_translucentbucket;
  std::vector<RenderSortKey> m_sortkeys;  // the keys the buckets' sort gathers, kept so a frame takes no heap block

  FrustumPlanes m_frustumplanes;
  Float3 m_camerapos;

 protected:
  SupervisorScene() = default;
  // The objects and lights still filed forget the lists and the octree.
  ~SupervisorScene();

 private:
  int32_t* WalkFlag(const GKObjectList* list);
  static void ReportNullEntry();
  bool RemoveDynamicLight(GKLight* light);
};

template <class Visit>
void SupervisorScene::WalkList(GKObjectList& list, Visit&& visit) {
  // The mesh-object and fog-volume lists share their own flag and node.
  const bool meshes = &list == &m_meshobjectList || &list == &m_fogvolumeobjectList;
  int32_t* flag = meshes ? &m_walkingmeshes : WalkFlag(&list);
  if (!flag) return;
  GKObjectList::iterator& pending = meshes ? m_meshpendingnode : m_pendingnode;
  *flag = 1;
  pending = list.begin();
  while (*flag && pending != list.end()) {
    GKObject* object = *pending;
    ++pending;
    if (!object) {
      ReportNullEntry();
      continue;
    }
    visit(object);
  }
  *flag = 0;
}
