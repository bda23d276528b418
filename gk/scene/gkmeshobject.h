#pragma once
// One placed instance of a mesh in the scene: a transform node with a list
// of level-of-detail meshes, an animation clock for its parts' effect
// materials, a secondary colour and the shape the render core tests when the
// object is a fog volume.
//
// Stand-in until the mesh objects are built: the fields, the copies, the
// animation clock and posting to the render core's lists (meshobjectposts.cpp
// in gk/supervisor); no level of detail is chosen, no render node is made, and
// instancing keeps the meshes as they are and only remembers the suffix.
// The mesh-object work replaces this header in place.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/scene/gk3dobject.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/octreeentry.h"
#include "gk/standins.h"

struct OBBModel;
struct RenderNode;
class GKMeshObject;

// The render core's side of posting a mesh object: list 3 files it on the
// background list, 5 on the fog volume list, any other number on the mesh
// object list; unposting takes it off again with its render nodes.
void PostMeshObjectLists(GKMeshObject* mesh, int32_t list);
void UnpostMeshObjectLists(GKMeshObject* mesh, int32_t list);

struct LODEntry {
  GKMesh* mesh = nullptr;  // one reference held
  float threshold = 1.0f;
  int32_t detailB = 0;
  int32_t detailA = 0;
};

class GKMeshObject : public GK3DObject {
 public:
  // Takes over the caller's reference of each mesh given.
  explicit GKMeshObject(GKMesh* mesh = nullptr, GKMesh* lod1 = nullptr, GKMesh* lod2 = nullptr) {
    if (mesh) AddLOD(mesh, 1.0f, 0, 0);
    if (lod1) AddLOD(lod1, -1.0f, 0, 0);
    if (lod2) AddLOD(lod2, 0.02f, 0, 0);
  }
  GKMeshObject(const GKMeshObject& other, bool withLods) : GK3DObject(other) {
    for (int i = 0; i < 4; ++i) {
      m_secondarycolor[i] = other.m_secondarycolor[i];
      m_color[i] = other.m_color[i];
    }
    m_volumeshape = other.m_volumeshape;
    m_foglevel = other.m_foglevel;
    m_fogthickness = other.m_fogthickness;
    m_instanceSuffix = other.m_instanceSuffix;
    if (!withLods) return;
    for (const LODEntry& e : other.m_lods) {
      if (!e.mesh) continue;
      e.mesh->AddRef();
      m_lods.push_back(e);
    }
  }
  ~GKMeshObject() override {
    if (m_post != -1) GKMeshObject::Unpost(m_post);
    for (LODEntry& e : m_lods) e.mesh->Release();
  }

  GKObject* Clone() override { return new GKMeshObject(*this, true); }
  // Advances the animation clock and the display time; after a day the
  // animation clock runs between 3600 and 86400.
  void Update(float dt) override {
    m_animtime += dt;
    m_displaytime += dt;
    if (m_animtime > 86400.0f) m_animtime -= 82800.0f;
    GK3DObject::Update(dt);
  }
  void Post(int list) override {
    m_animtime = 0;
    if (m_post != -1) {
      // The object stays on the list it is on.
      GKAssertReport("gkobject", 406, "m_post==-1");
      return;
    }
    m_post = list;
    PostMeshObjectLists(this, list);
  }
  void Unpost(int list) override {
    if (m_post != list) {
      // Only the list the object is on can give its nodes back.
      GKAssertReport("gkobject", 420, "m_post==post");
      return;
    }
    m_post = -1;
    UnpostMeshObjectLists(this, list);
    m_curmesh = nullptr;
  }

  // ---- slots 10 to 13 ----
  virtual GKMeshObject* CloneInstanced(const char* suffix) {
    auto* copy = new GKMeshObject(*this, true);
    copy->m_instanceSuffix = suffix ? suffix : "";
    return copy;
  }
  virtual void ReinstanceMeshes(const char* suffix) { m_instanceSuffix = suffix ? suffix : ""; }
  virtual void UpdateLOD() {}
  virtual float SelectLOD() {
    m_curmesh = FirstMesh();
    return 1.0f;
  }

  // Appends an entry, taking over the caller's reference.
  void AddLOD(GKMesh* mesh, float threshold, int32_t detailB, int32_t detailA) {
    if (!mesh) return;
    m_lods.push_back({mesh, threshold, detailB, detailA});
    m_radius = m_lods.front().mesh->m_radius;
  }
  GKMesh* FirstMesh() const { return m_lods.empty() ? nullptr : m_lods.front().mesh; }
  // Draws the object directly: the stand-in reports the pass and draws
  // nothing.
  void RenderMesh(GKGL* /*gl*/, int pass, bool /*keepMatrix*/) {
    if (!m_visible) return;
    NoteStandInCall(pass == 0 ? "GKMeshObject::RenderMesh(0)" : "GKMeshObject::RenderMesh(1)");
  }

  float m_lodsortdist = 0;
  uint8_t m_lodvisible = 0;
  GKMesh* m_curmesh = nullptr;
  float m_animtime = 0;     // seconds
  float m_displaytime = 0;  // seconds since its owner last reset it
  float m_color[4] = {1, 1, 1, 1};
  std::vector<LODEntry> m_lods;
  float m_secondarycolor[4] = {1, 1, 1, 1};
  const OBBModel* m_volumeshape = nullptr;  // not owned
  int32_t m_foglevel = -1;
  // How the render core files the object among the lights; the mark asks
  // for new links at the next link update.
  SceneOctreeEntry m_octreeentry;
  uint8_t m_relink = 0;
  // How deep a point must lie inside this fog volume to be in it.
  float m_fogthickness = 0;
  // The node on the mesh object or fog volume list, and the render nodes
  // of the drawn parts.
  GKObjectList::iterator m_handle{};
  uint8_t m_handlevalid = 0;
  std::vector<std::list<RenderNode>::iterator> m_prims;
  // The suffix of the last instancing (stand-in record).
  std::string m_instanceSuffix;
};

// A mesh object over the meshes (taking over the caller's references), or
// null for a null mesh.
inline GKMeshObject* NewMeshObject(GKMesh* mesh, GKMesh* lod1, GKMesh* lod2) {
  return mesh ? new GKMeshObject(mesh, lod1, lod2) : nullptr;
}
