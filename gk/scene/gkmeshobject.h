#pragma once
// One placed instance of a mesh in the scene: a transform node with a list
// of level-of-detail meshes. Every frame it chooses one of them for the
// camera and files the chosen mesh's parts as render nodes in the render
// core's buckets, which sort and draw them. It also carries an animation
// clock for its parts' effect materials, colours the shaders read by name,
// and the fields through which the render core treats it as a fog volume.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "gk/scene/gk3dobject.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/octreeentry.h"
#include "gk/supervisor/gatheredlight.h"
#include "gk/supervisor/renderbuckets.h"
#include "platform/cnames.h"

class GKEffect;
class GKLight;
struct OBBModel;
class GKMeshObject;

// The render core's side of posting a mesh object: list 3 files it on the
// background list, 5 on the fog volume list, any other number on the mesh
// object list; unposting takes it off again with its render nodes.
void PostMeshObjectLists(GKMeshObject* mesh, int32_t list);
void UnpostMeshObjectLists(GKMeshObject* mesh, int32_t list);

struct LODEntry {
  GKMesh* mesh = nullptr;  // one reference held
  float threshold = 1.0f;  // -1: never chosen by the size ratio
  int32_t detailB = 0;
  int32_t detailA = 0;
};

class GKMeshObject : public GK3DObject {
 public:
  // Entries for mesh (1.0), lod1 (-1) and lod2 (0.02), each when given; the
  // object takes over the caller's references.
  explicit GKMeshObject(GKMesh* mesh = nullptr, GKMesh* lod1 = nullptr, GKMesh* lod2 = nullptr);
  // Not posted, no render nodes, animation clock 0; with withLods every
  // entry with a mesh is copied with a reference of its own.
  GKMeshObject(const GKMeshObject& other, bool withLods);
  // Must be unposted first, except from the background list.
  ~GKMeshObject() override;

  GKObject* Clone() override;
  // Empties the light cache, advances the clocks (the animation clock runs
  // between 3600 and 86400 after its first day), updates the children.
  void Update(float dt) override;
  // Without a render-core node the object draws itself (RenderMesh); with
  // one its parts come from the buckets and only its children are drawn.
  void Render(GKGL* gl, int pass) override;
  // 3: the background list; 5: the fog-volume list; any other number: the
  // mesh-object list.
  void Post(int list) override;
  void Unpost(int list) override;
  void CollectShadowCasters(ShadowCasterList& list) override;
  // Leaves the render core's lists as Unpost does, keeping m_post.
  void Detach() override;

  // ---- slots 10 to 13 ----
  // A copy whose meshes are instances for the suffix.
  virtual GKMeshObject* CloneInstanced(const char* suffix);
  // Replaces every mesh by its instance for the suffix; the render nodes
  // follow at the next UpdateLOD.
  virtual void ReinstanceMeshes(const char* suffix);
  // The per-frame level-of-detail step.
  virtual void UpdateLOD();
  // Sets m_curmesh; returns the distance, 0 when the object is not drawn.
  virtual float SelectLOD();

  // Appends an entry, taking over the caller's reference; the radius
  // becomes the first entry's mesh's.
  void AddLOD(GKMesh* mesh, float threshold, int32_t detailB, int32_t detailA);
  // The entry's mesh for the camera, with the distance (0: not drawn).
  GKMesh* ChooseLOD(float* distance) const;
  // Draws the object directly; with keepMatrix the first entry's mesh under
  // the caller's matrix.
  void RenderMesh(GKGL* gl, int pass, bool keepMatrix);
  // Depth-only passes: the current (else first) mesh's opaque parts whose
  // material lacks the flagged-bucket bit.
  void DrawGeometry(GKEffect* effect, GKGL* gl);
  // The same parts drawn with the whole material (its flags and textures).
  void DrawGeometry(SuperMaterial* material, GKGL* gl);

  // Copies the object's colour into the material's extra colour when the
  // primitive's material asks for it (flag 0x200 or 0x1000).
  void ApplyTint(const GKPrimitive* primitive, SuperMaterial* material) const;

  GKMesh* FirstMesh() const { return m_lods.empty() ? nullptr : m_lods.front().mesh; }
  // A named shader value (four floats), looked up without regard to case;
  // "Color" is m_color. Null when there is none.
  float* FindParameter(const char* name);
  // Sets a named value (made when missing) and returns it.
  float* SetParameter(const char* name, const float value[4]);

  float m_lodsortdist = 0;
  uint8_t m_lodvisible = 0;
  uint8_t m_handlevalid = 0;
  GKObjectList::iterator m_handle{};
  GKMesh* m_curmesh = nullptr;
  std::vector<std::list<RenderNode>::iterator> m_prims;  // a handle per filed part
  float m_animtime = 0;     // seconds
  float m_displaytime = 0;  // seconds since its owner last reset it
  std::vector<LODEntry> m_lods;
  float m_color[4] = {1, 1, 1, 1};
  float m_secondarycolor[4] = {1, 1, 1, 1};
  const OBBModel* m_volumeshape = nullptr;  // not owned
  float m_fogthickness = 0;                 // of the boundary, as a fog volume
  int32_t m_foglevel = -1;
  std::vector<GatheredLight> m_lightcache;
  SceneOctreeEntry m_octreeentry;
  uint8_t m_inoctree = 0;
  // Asks the render core for new light links at the next link update.
  uint8_t m_relink = 0;

 private:
  struct Float4 {
    float v[4];
  };

  void AddRenderNodes(GKMesh* mesh);
  void RemoveRenderNodes();
  // The instanced entries for a suffix.
  std::vector<LODEntry> InstancedEntries(const char* suffix) const;
  void ApplyWorldTransform(GKGL* gl) const;
  void RenderChildren(GKGL* gl, int pass);

  std::map<std::string, Float4, plat::CNoCaseLess> m_parameters;
};

// A mesh object over the meshes (taking over the caller's references), or
// null for a null mesh.
GKMeshObject* NewMeshObject(GKMesh* mesh, GKMesh* lod1, GKMesh* lod2);
