/*
 * Places an object in the scene and draws it with one mesh out of a list, picked by how large it
 * looks from the camera. While the object is filed with the render core, UpdateLOD makes the pick
 * and keeps m_prims, the handles of the filed parts, in step with m_curmesh, and Render draws only
 * the children. While it is not filed, Render goes through RenderMesh, which picks afresh and
 * draws the parts itself. On both paths a distance of 0 from ChooseLOD means that the object is
 * not drawn.
 */
#include "gk/scene/gkmeshobject.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gk/gkassert.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"
#include "platform/cnames.h"

namespace {

// After its first day the animation clock runs between 3600 and 86400.
constexpr float kAnimDay = 86400.0f;
// A clock at 86401 goes back to 3601, so the wrap does not replay the first hour.
constexpr float kAnimRewind = 82800.0f;

bool IsFlaggedBucket(const MeshPart& part) {
  return part.prim && part.prim->material && (part.prim->material->flags & kMaterialFlaggedBucket);
}

}  // namespace

// With all three meshes given, the thresholds stand in the order 1.0, -1, 0.02. ChooseLOD reads
// them from the back, so lod2 is tried first and mesh is the fallback.
GKMeshObject::GKMeshObject(GKMesh* mesh, GKMesh* lod1, GKMesh* lod2) {
  m_visible = 1;
  m_radius = 0;
  if (mesh) AddLOD(mesh, 1.0f, 0, 0);
  if (lod1) AddLOD(lod1, -1.0f, 0, 0);
  if (lod2) AddLOD(lod2, 0.02f, 0, 0);
}

GKMeshObject::GKMeshObject(const GKMeshObject& other, bool withLods) : GK3DObject(other) {
  std::memcpy(m_secondarycolor, other.m_secondarycolor, sizeof m_secondarycolor);
  std::memcpy(m_color, other.m_color, sizeof m_color);
  m_parameters = other.m_parameters;
  m_volumeshape = other.m_volumeshape;
  m_fogthickness = other.m_fogthickness;
  m_foglevel = other.m_foglevel;
  if (!withLods) return;
  for (const LODEntry& e : other.m_lods) {
    if (!e.mesh) continue;
    m_lods.push_back({e.mesh->AddRef(), e.threshold, e.detailB, e.detailA});
  }
}

// The object has to leave its lists here: once GKObject's destructor runs, only GKObject::Unpost
// is left, and that does not call UnpostMeshObjectLists.
GKMeshObject::~GKMeshObject() {
  if (m_post == 3) {
    Unpost(3);
  } else if (m_handlevalid || !m_prims.empty()) {
    // Deleted while filed: reported, then it leaves the lists so the render
    // core never meets a deleted object.
    if (m_handlevalid) GKAssertReport("gkobject", 384, "!m_handlevalid");
    if (!m_prims.empty()) GKAssertReport("gkobject", 385, "m_prims.empty()");
    Unpost(m_post);
  }
  // Render nodes point at the meshes' parts, so the references are dropped only after the object
  // has left the lists.
  for (LODEntry& e : m_lods)
    if (e.mesh) e.mesh->Release();
}

void GKMeshObject::ApplyTint(const GKPrimitive* primitive, SuperMaterial* material) const {
  if (!primitive || !primitive->material || !material) return;
  if (!(primitive->material->flags & (0x200 | 0x1000))) return;
  for (int i = 0; i < 4; ++i) material->extra[i] = m_color[i];
}

GKObject* GKMeshObject::Clone() { return new GKMeshObject(*this, true); }

void GKMeshObject::AddLOD(GKMesh* mesh, float threshold, int32_t detailB, int32_t detailA) {
  m_lods.push_back({mesh, threshold, detailB, detailA});
  // The first entry sets the radius whatever is added later, because ChooseLOD measures the object
  // by that mesh alone. A null first mesh gives 0.
  const GKMesh* first = m_lods.front().mesh;
  m_radius = first ? first->m_radius : 0;
}

std::vector<LODEntry> GKMeshObject::InstancedEntries(const char* suffix) const {
  std::vector<LODEntry> out;
  for (const LODEntry& e : m_lods) {
    if (!e.mesh) continue;
    out.push_back({e.mesh->Instance(suffix), e.threshold, e.detailB, e.detailA});
  }
  return out;
}

GKMeshObject* GKMeshObject::CloneInstanced(const char* suffix) {
  auto* copy = new GKMeshObject(*this, false);
  copy->m_lods = InstancedEntries(suffix);
  return copy;
}

void GKMeshObject::ReinstanceMeshes(const char* suffix) {
  // The new instances are made before the old references go, since dropping the last one would
  // delete the mesh they are made from.
  std::vector<LODEntry> entries = InstancedEntries(suffix);
  for (LODEntry& e : m_lods)
    if (e.mesh) e.mesh->Release();
  m_lods = std::move(entries);
}

float* GKMeshObject::FindParameter(const char* name) {
  if (!name) return nullptr;
  // The name is caught before the map is searched, so SetParameter never makes a map entry for it.
  if (plat::CEqualNoCase(name, "Color")) return m_color;
  auto found = m_parameters.find(name);
  return found != m_parameters.end() ? found->second.v : nullptr;
}

float* GKMeshObject::SetParameter(const char* name, const float value[4]) {
  if (!name) return nullptr;
  float* slot = FindParameter(name);
  // A map does not move its nodes, so the returned pointer stays good while other names are added.
  if (!slot) slot = m_parameters[name].v;
  std::memcpy(slot, value, 4 * sizeof(float));
  return slot;
}

void GKMeshObject::Update(float dt) {
  m_lightcache.clear();
  m_animtime += dt;
  m_displaytime += dt;
  if (m_animtime > kAnimDay) m_animtime -= kAnimRewind;
  GK3DObject::Update(dt);
}

GKMesh* GKMeshObject::ChooseLOD(float* distance) const {
  *distance = 1;
  // The distance stays 1 here, so an object without meshes still counts as drawn and can show its
  // children.
  if (m_lods.empty()) return nullptr;
  GKMesh* first = m_lods.front().mesh;
  if (!first) return nullptr;
  const float r = first->m_radius;
  // Without a radius there is nothing to measure: the first mesh is taken at distance 1, with no
  // frustum or size test.
  if (r == 0) return first;

  float d = 0;
  if (m_parent) {
    Float3 world;
    GetWorldTransform(&world, nullptr);
    d = g_supervisor && SphereInFrustum(g_supervisor->m_frustumplanes, r, world)
            ? std::sqrt(LengthSquared(world - g_supervisor->m_camerapos))
            : 0;
    // 0 is reserved for "not drawn", so a camera sitting on the object's centre gets 0.001
    // instead.
    if (d != 0 && d < 0.001f) d = 0.001f;
  } else {
    d = GetCameraDistance(r, m_pos);
  }
  *distance = d;
  if (d == 0 || !g_supervisor) {
    *distance = 0;
    return first;
  }
  const float t = g_supervisor->HalfAngleTangent();
  // The display's height as the scene's thread sees it: while the first
  // thread draws, the main proxy's copy (the real driver's fields are that
  // thread's, and a screenshot's frame lock changes them for the while).
  const GKGL* driver = g_supervisor->CurrentGKGL();
  const int32_t height = driver ? driver->m_height : 0;
  // The size cut-off. With a height of 600, a radius of 10 and a tangent of 0.5, the object is
  // dropped beyond a distance of 12000. Without a driver the height is 0, and any positive product
  // drops it.
  if (d * t > static_cast<float>(height) * r) {
    *distance = 0;
    return first;
  }
  float ratio = r / ((g_scene_lod_scale + 1) * d * t);
  // The negated test also turns a NaN into 0.
  if (!(ratio >= 0)) ratio = 0;
  if (ratio > 1) ratio = 1;
  // Later entries win when several thresholds pass. With thresholds 1.0, -1 and 0.02, radius 10,
  // tangent 0.5 and a scene scale of 0, distance 100 gives 10 / 50 = 0.2 and only the first entry
  // passes; distance 2000 gives 0.01 and the last one is taken.
  for (auto e = m_lods.rbegin(); e != m_lods.rend(); ++e)
    if (e->threshold >= ratio) return e->mesh;
  return first;
}

float GKMeshObject::SelectLOD() {
  float d = 0;
  m_curmesh = ChooseLOD(&d);
  return d;
}

void GKMeshObject::AddRenderNodes(GKMesh* mesh) {
  if (!mesh || !g_supervisor) return;
  for (MeshPartList* list : {&mesh->m_opaqueparts, &mesh->m_translucentparts})
    for (MeshPart& part : *list) m_prims.push_back(g_supervisor->AddRenderNode(&part, this));
}

void GKMeshObject::RemoveRenderNodes() {
  if (g_supervisor)
    for (auto handle : m_prims) g_supervisor->RemoveRenderNode(handle);
  m_prims.clear();
}

void GKMeshObject::UpdateLOD() {
  if (!m_handlevalid) return;
  if (!m_visible) {
    if (m_curmesh) {
      RemoveRenderNodes();
      m_curmesh = nullptr;
    }
    return;
  }
  // Both old values are saved before SelectLOD overwrites m_curmesh; the nodes are refiled only
  // when the visibility or the mesh has changed.
  const uint8_t wasVisible = m_lodvisible;
  GKMesh* oldMesh = m_curmesh;
  const float d = SelectLOD();
  m_lodsortdist = d;
  m_lodvisible = d > 0 ? 1 : 0;
  if (m_lodvisible != wasVisible) {
    RemoveRenderNodes();
    if (m_lodvisible) AddRenderNodes(m_curmesh);
  } else if (m_lodvisible && m_curmesh != oldMesh) {
    // Also the way back after a hide, which left no mesh.
    RemoveRenderNodes();
    AddRenderNodes(m_curmesh);
  }
  // From here on the value is the distance to the near side of the bounding sphere: 100 with a
  // radius of 10 becomes 90. It can turn negative near the camera, which is why m_lodvisible is
  // set from d beforehand.
  m_lodsortdist -= m_curmesh ? m_curmesh->m_radius : 0;
}

void GKMeshObject::Post(int list) {
  // The clock restarts even when the post is refused below.
  m_animtime = 0;
  if (m_post != -1) {
    // The object stays on the list it is on.
    GKAssertReport("gkobject", 406, "m_post==-1");
    return;
  }
  m_post = list;
  PostMeshObjectLists(this, list);
}

void GKMeshObject::Unpost(int list) {
  if (m_post != list) {
    // Only the list the object is on can give its nodes back.
    GKAssertReport("gkobject", 420, "m_post==post");
    return;
  }
  m_post = -1;
  UnpostMeshObjectLists(this, list);
  m_prims.clear();  // also without a render core
  m_handlevalid = 0;
  // Forgetting the mesh makes the first UpdateLOD after a new post file the parts again, even if
  // it picks the same mesh.
  m_curmesh = nullptr;
}

// Because m_post is kept, Unpost still accepts the same list number afterwards, and Post is
// refused until that has happened.
void GKMeshObject::Detach() {
  if (m_post == 3 || m_post == -1) return;
  UnpostMeshObjectLists(this, m_post);
  m_prims.clear();
  m_handlevalid = 0;
  m_curmesh = nullptr;
}

void GKMeshObject::RenderChildren(GKGL* gl, int pass) {
  for (GK3DObject* c = m_child; c; c = c->m_sibling)
    if (c->m_visible) c->Render(gl, pass);
}

void GKMeshObject::Render(GKGL* gl, int pass) {
  if (!m_handlevalid) {
    RenderMesh(gl, pass, false);
    return;
  }
  if (m_visible && m_lodvisible && m_child) RenderChildren(gl, pass);
}

// GetWorldTransform yields only position and orientation, so the scale applied here is the
// object's own.
void GKMeshObject::ApplyWorldTransform(GKGL* gl) const {
  Float3 position;
  Quat orientation;
  GetWorldTransform(&position, &orientation);
  gl->Translate(&position);
  gl->RotateQuaternion(&orientation);
  if (m_flags & kScaled) gl->Scale(&m_scale);
}

// With keepMatrix there is no camera choice, so neither the frustum nor the distance can drop the
// object. Otherwise a distance of 0 returns before the matrix is pushed, and the children are left
// out as well.
void GKMeshObject::RenderMesh(GKGL* gl, int pass, bool keepMatrix) {
  if (!m_visible || !gl) return;
  GKMesh* mesh = nullptr;
  if (keepMatrix) {
    mesh = FirstMesh();
  } else {
    float d = 0;
    mesh = ChooseLOD(&d);
    if (d <= 0) return;
  }
  m_lightcache.clear();
  gl->PushMatrix();
  // The world transform is the whole placement, so it must not be added to what the caller left on
  // the stack.
  if (!keepMatrix) gl->LoadIdentity();
  ApplyWorldTransform(gl);
  if (mesh && g_supervisor) {
    MeshPartList& parts = pass == 1 ? mesh->m_translucentparts : mesh->m_opaqueparts;
    for (MeshPart& part : parts) g_supervisor->DrawMeshPart(&part, this, false, gl, nullptr);
  }
  RenderChildren(gl, pass);
  gl->PopMatrix();
}

void GKMeshObject::DrawGeometry(GKEffect* effect, GKGL* gl) {
  // The effect draws the buffers alone, as a material's full effect.
  SuperMaterial material;
  material.pairProgram = effect;
  DrawGeometry(&material, gl);
}

void GKMeshObject::DrawGeometry(SuperMaterial* material, GKGL* gl) {
  if (m_lods.empty() || !gl || !material) return;
  GKMesh* mesh = m_curmesh ? m_curmesh : FirstMesh();
  if (!mesh) return;
  gl->PushMatrix();
  gl->LoadIdentity();
  ApplyWorldTransform(gl);
  if (g_supervisor)
    for (MeshPart& part : mesh->m_opaqueparts)
      if (!IsFlaggedBucket(part)) g_supervisor->DrawPartBuffers(material, 1, &part, false, gl, nullptr);
  gl->PopMatrix();
}

void GKMeshObject::CollectShadowCasters(ShadowCasterList& list) {
  if (m_lods.empty()) return;
  // ChooseLOD returns the first mesh even at distance 0, so an object outside the view can still
  // have a current mesh and add its casters.
  GKMesh* mesh = m_curmesh ? m_curmesh : FirstMesh();
  if (!mesh) return;
  for (MeshPart& part : mesh->m_opaqueparts)
    if (!IsFlaggedBucket(part)) list.emplace_back(&part, this);
  GK3DObject::CollectShadowCasters(list);
}
