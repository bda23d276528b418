#pragma once
// The supervisor's scene bookkeeping. Stand-in until the render core's
// camera, lights and scene lists are built: the post lists and the update
// list with their walk flags and shared pending node, a walk of them (Move,
// then Update), the registration of lights (hardware lights with the driver,
// the others in a light octree), and the frustum planes and camera position
// that distance tests read. The render core replaces this header, its source
// and the Supervisor's base with its own lists and lights.
#include <cstdint>
#include <map>
#include <vector>

#include "gk/gkgeometry.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"
#include "gk/scene/sceneoctree.h"
#include "gk/supervisor/renderbuckets.h"
#include "include/supermaterial.h"

class GKLight;
class GKMeshObject;

// A light gathered for a drawn part, with its sort key: hardware lights
// -100, -99, ... in list order, dynamic lights their squared distance.
struct GatheredLight {
  GKLight* light;
  float key;
};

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
  // Move, then Update, on the update, background, scene and foreground
  // lists, in that order; nothing when dt is not above 0.
  void UpdateObjects(float dt);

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

  // Stand-ins until the fog-volume list and the render buckets are built:
  // plain appends and removals.
  GKObjectList::iterator AddFogVolume(GKObject* volume) {
    return m_fogvolumeobjectList.insert(m_fogvolumeobjectList.end(), volume);
  }
  void RemoveFogVolume(GKObjectList::iterator node) { m_fogvolumeobjectList.erase(node); }
  // Files {part, mesh} by the part material's flags: 0x8000 the flagged
  // bucket, else bit 0 the translucent one, else the opaque one.
  RenderNodeHandle AddRenderNode(MeshPart* part, GKMeshObject* mesh) {
    RenderBucket& bucket = BucketOf(part);
    return bucket.insert(bucket.end(), RenderNode{part, mesh});
  }
  void RemoveRenderNode(RenderNodeHandle node) { BucketOf(node->part).erase(node); }
  RenderBucket& BucketOf(const MeshPart* part) {
    const SuperMaterial* m = part && part->prim ? part->prim->material : nullptr;
    const uint32_t flags = m ? m->flags : 0;
    if (flags & 0x8000) return m_flaggedbucket;
    return (flags & 1) ? m_translucentbucket : m_opaquebucket;
  }
  GKObjectList m_fogvolumeobjectList;
  RenderBucket m_opaquebucket;
  RenderBucket m_translucentbucket;
  RenderBucket m_flaggedbucket;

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
  std::multimap<GKMeshObject*, GKLight*> m_meshlightlinks;
  std::multimap<GKLight*, GKMeshObject*> m_lightmeshlinks;
  // The mesh object list, walked with its own flag and pending node.
  GKObjectList m_meshobjectList;
  int32_t m_walkingmeshes = 0;
  GKObjectList::iterator m_meshpendingnode{};

  FrustumPlanes m_frustumplanes;
  Float3 m_camerapos;

 protected:
  SupervisorScene() = default;
  // The objects and lights still filed forget the lists and the octree.
  ~SupervisorScene();

 private:
  int32_t* WalkFlag(const GKObjectList* list);
  void Walk(GKObjectList& list, int32_t& flag, bool move, float dt);
  bool RemoveDynamicLight(GKLight* light);
};
