// Mesh parts reach the driver here: bucket walks, shadow casters, and the
// per-part choice between the pass's override material, the sensor outline,
// an effect material's passes and the plain material. Consecutive draws of
// one primitive are merged into one instanced draw when the driver runs
// shaders.
#include "gk/supervisor/meshpartdraw.h"

#include "gk/fx/fxmaterial.h"
#include "gk/gkassert.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"

namespace {

// An effect material that never ends its passes must not hang the frame.
constexpr int32_t kMaxEffectPasses = 64;

// A part with a source draws from the source's vertex and index buffers but keeps its own
// primitive. Only one step is followed.
MeshPart* BufferPart(MeshPart* part) { return part->source ? part->source : part; }

bool Drawable(const MeshPart* part) {
  return part && part->prim && part->prim->count != 0 && part->prim->indexCount != 0;
}

// The instance limit a material imposes on a walk: its full effect's when
// that has a program, else its vertex effect's when it has both halves.
uint32_t MaterialLimit(const SuperMaterial* material) {
  // A limit of 1 means no merging: InstanceBatch::Add then draws each instance as it comes.
  if (!material) return 1;
  if (ProgramOf(material->pairProgram)) return static_cast<uint32_t>(material->pairProgram->m_instanceLimit);
  if (material->fragmentProgram && material->vertexProgram)
    return static_cast<uint32_t>(material->vertexProgram->m_instanceLimit);
  return 1;
}

// Binds a material's effects for instance slot `pending`; the programs
// themselves only for the first instance of a batch.
void BindMaterialEffects(GKGL* gl, SuperMaterial* material, uint32_t pending) {
  // Parameters are written for every instance, each into its own slot, while the programs serve
  // the whole batch. A material with only one of the two halves and no full effect binds nothing
  // here.
  const auto slot = static_cast<int32_t>(pending);
  if (GKGLEffect* program = ProgramOf(material->pairProgram)) {
    material->pairProgram->BindParameters(gl, material, slot);
    if (pending == 0) gl->BindExtraEffect(program);
  } else if (material->fragmentProgram && material->vertexProgram) {
    material->fragmentProgram->BindParameters(gl, material, slot);
    material->vertexProgram->BindParameters(gl, material, slot);
    if (pending == 0) {
      gl->BindPixelEffect(material->fragmentProgram->m_driverEffect);
      gl->BindVertexEffect(material->vertexProgram->m_driverEffect);
    }
  }
}

bool UsesLights(const SuperMaterial* material) {
  for (const GKEffect* e : {material->fragmentProgram, material->vertexProgram, material->pairProgram})
    if (e && e->m_usesLightArrays) return true;
  return false;
}

}  // namespace

// Does nothing on an empty batch, so it can be called at any point where waiting instances must go
// out. The count is noted and drawn before Clear resets it.
void InstanceBatch::Flush(GKGL* gl) {
  if (count == 0) return;
  Supervisor::NoteBatch(count);
  gl->DrawVB(part->vb, part->ib, primitive, static_cast<int32_t>(count));
  Clear();
}

// The instance's parameters must be bound before this call, since it may draw at once. With a
// limit of 3, five instances of one primitive take slots 0, 1, 2, are drawn as three, then take
// slots 0 and 1 and wait for a later flush to draw them as two.
void InstanceBatch::Add(MeshPart* base, GKPrimitive* primitive, uint32_t limit, GKGL* gl, InstanceBatch* batch) {
  ++batch->count;
  batch->primitive = primitive;
  batch->part = base;
  if (batch->count >= limit) batch->Flush(gl);
}

void Supervisor::NoteBatch(uint32_t count) {
  // Keeps a maximum without a lock. A failed exchange reloads seen, so the loop ends either when
  // this count is stored or when another thread has stored one at least as large.
  uint32_t seen = g_max_used_instances.load(std::memory_order_relaxed);
  while (count > seen && !g_max_used_instances.compare_exchange_weak(seen, count, std::memory_order_relaxed)) {
  }
}

// Prefers the caller's batch, then the one DrawNodes registered with the driver, then the
// supervisor's own, so a draw made without a batch during a walk still joins that walk's batch.
InstanceBatch* Supervisor::BatchFor(GKGL* gl, InstanceBatch* batch) {
  if (batch) return batch;
  InstanceBatch* registered = nullptr;
  if (gl->DriverCommand(kCommandGetInstanceBatch, &registered, nullptr) != 0 && registered) return registered;
  return &m_staticBatch;
}

namespace {
MeshPart* PartOf(const RenderNode& node) { return node.part; }
GKMeshObject* ObjectOf(const RenderNode& node) { return node.mesh; }
MeshPart* PartOf(const std::pair<MeshPart*, GKMeshObject*>& caster) { return caster.first; }
GKMeshObject* ObjectOf(const std::pair<MeshPart*, GKMeshObject*>& caster) { return caster.second; }
}  // namespace

// Walks render nodes and shadow casters alike through PartOf and ObjectOf. Each drawn part goes to
// DrawPartBuffers when the walk has a material of its own, else to DrawMeshPart, and both fill the
// one batch declared here.
template <class Nodes>
void Supervisor::DrawNodes(const Nodes& nodes, SuperMaterial* material, GKGL* gl, uint32_t limit,
                           const FrustumPlanes* planes) {
  if (!gl) return;
  const bool instancing = gl->GetOption(kOptionShaderSupport) != 0;
  InstanceBatch batch;
  // The driver now holds a pointer to a local, so every way out after this line must pass the call
  // below that sets it back to null.
  gl->DriverCommand(kCommandSetInstanceBatch, &batch, nullptr);
  if (material) limit = MaterialLimit(material);
  for (const auto& node : nodes) {
    MeshPart* part = PartOf(node);
    // Tested before the object, so an empty part is skipped without a report even when it has no
    // object.
    if (!Drawable(part)) continue;
    GKMeshObject* object = ObjectOf(node);
    if (!object) {
      GKAssertReport("superrender", __LINE__, "gkobj!=NULL");
      continue;
    }
    if (!FogStateAllows(object->m_foglevel, m_cameraFogState)) continue;
    // Only walks given planes test visibility here; a bucket walk passes null and draws its nodes
    // untested.
    if (planes && !object->IsVisible(*planes)) continue;
    Float3 position;
    Quat orientation;
    object->GetWorldTransform(&position, &orientation);
    gl->PushMatrix();
    gl->Translate(&position);
    gl->RotateQuaternion(&orientation);
    if (object->m_flags & GK3DObject::kScaled) gl->Scale(&object->m_scale);
    if (material)
      DrawPartBuffers(material, limit, part, instancing, gl, &batch);
    else
      DrawMeshPart(part, object, instancing, gl, &batch);
    // Merged instances can be drawn after this pop, by a later node or by the flush below, so
    // anything an instance needs from this matrix has to be taken while its slot is being bound.
    gl->PopMatrix();
  }
  // The last instances go out while their programs are still bound and before the driver lets go
  // of the batch.
  batch.Flush(gl);
  gl->DriverCommand(kCommandSetInstanceBatch, nullptr, nullptr);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
}

void Supervisor::DrawBucket(const RenderNodeList& bucket, SuperMaterial* material, GKGL* gl) {
  DrawNodes(bucket, material, gl, 1, nullptr);
}

void Supervisor::DrawShadowCasters(const ShadowCasterList& casters, SuperMaterial* material, GKGL* gl,
                                   uint32_t limit, const FrustumPlanes& planes) {
  DrawNodes(casters, material, gl, limit, &planes);
}

void Supervisor::DrawPartBuffers(SuperMaterial* material, uint32_t limit, MeshPart* part, bool instancing, GKGL* gl,
                                 InstanceBatch* batch) {
  if (!material || !part || !part->prim || !gl) return;
  MeshPart* base = BufferPart(part);
  uint32_t pending = 0;
  if (instancing) {
    batch = BatchFor(gl, batch);
    // Waiting instances of another primitive must be drawn before the binding below changes the
    // state they rely on. A limit of 1 also flushes, so this part starts in slot 0.
    if (batch->count && (batch->primitive != part->prim || limit == 1)) batch->Flush(gl);
    pending = batch->count;
  }
  BindMaterialEffects(gl, material, pending);
  // Later instances of a batch reuse the state set for slot 0. Within a walk this holds because
  // the material is the same for all its nodes.
  if (pending == 0) {
    gl->SetBlendFlags(static_cast<int32_t>(material->flags));
    gl->SetMaterial(material);
  }
  if (instancing)
    InstanceBatch::Add(base, part->prim, limit, gl, batch);
  else
    gl->DrawVB(base->vb, base->ib, part->prim, 1);
}

void Supervisor::GatherPartLights(GKMeshObject* object) {
  std::vector<GatheredLight> gathered;
  if (!object) {
    // Without an object the lights are gathered at the origin with radius 0, and the supervisor's
    // own list is refilled on each call.
    GatherLights(Float3{}, 0, gathered, nullptr);
    m_staticLights.clear();
    for (const GatheredLight& g : gathered) m_staticLights.push_back({g.light, g.key});
    m_currentLights = &m_staticLights;
    return;
  }
  // The lights belong to the root of the parent chain.
  GK3DObject* top = object;
  while (top->m_parent) top = top->m_parent;
  auto* root = dynamic_cast<GKMeshObject*>(top);
  // A root that is not a mesh object has no light cache, so the object's own is used instead.
  if (!root) root = object;
  // Filled only while empty, so the parts of one parent chain share a single gathering until
  // something clears the cache. If no light is found the cache stays empty and the next call
  // gathers again.
  if (root->m_lightcache.empty()) {
    Float3 position;
    root->GetWorldTransform(&position, nullptr);
    const GKMesh* first = root->FirstMesh();
    GatherLights(position, first ? first->m_radius : 0, gathered, root);
    for (const GatheredLight& g : gathered) root->m_lightcache.push_back({g.light, g.key});
  }
  // Points into the root's cache rather than copying it, so it holds only while the root lives.
  m_currentLights = &root->m_lightcache;
}

void Supervisor::DrawMeshPart(MeshPart* part, GKMeshObject* object, bool instancing, GKGL* gl, InstanceBatch* batch) {
  if (!part || !part->prim || !gl) return;
  MeshPart* base = BufferPart(part);
  GKPrimitive* prim = part->prim;
  const int32_t kind = gl->GetOption(kOptionPassKind);
  uint32_t pending = 0;
  uint32_t limit = 1;
  if (instancing) {
    batch = BatchFor(gl, batch);
    limit = base->fxmat ? base->fxmat->InstanceLimit(kind) : 1;
    // A part whose base has no effect material gets limit 1 here, so whatever waits is drawn first
    // and pending is 0.
    if (batch->count && (batch->primitive != prim || limit == 1)) batch->Flush(gl);
    pending = batch->count;
  }
  // The limit is a parameter because the override material brings its own, while the effect passes
  // use the one worked out above.
  auto draw = [&](uint32_t instanceLimit) {
    if (instancing)
      InstanceBatch::Add(base, prim, instanceLimit, gl, batch);
    else
      gl->DrawVB(base->vb, base->ib, prim, 1);
  };

  if (kind >= kPassReserved && kind <= kPassFogDepth && m_passOverride) {
    // An override pass draws nothing for a part without an object; it does not fall back to the
    // part's own material.
    if (!object) return;
    SuperMaterial* over = m_passOverride;
    const auto slot = static_cast<int32_t>(pending);
    if (pending == 0) gl->SetBlendFlags(static_cast<int32_t>(over->flags));
    if (GKGLEffect* program = ProgramOf(over->pairProgram)) {
      over->pairProgram->BindParameters(gl, over, slot);
      if (pending == 0) gl->BindExtraEffect(program);
      limit = static_cast<uint32_t>(over->pairProgram->m_instanceLimit);
    } else {
      if (over->fragmentProgram) over->fragmentProgram->BindParameters(gl, over, slot);
      if (over->vertexProgram) over->vertexProgram->BindParameters(gl, over, slot);
      if (pending == 0) {
        gl->BindPixelEffect(ProgramOf(over->fragmentProgram));
        gl->BindVertexEffect(ProgramOf(over->vertexProgram));
      }
      // Without a full effect the vertex effect alone sets the limit; with no vertex effect each
      // instance is drawn singly.
      limit = over->vertexProgram ? static_cast<uint32_t>(over->vertexProgram->m_instanceLimit) : 1;
    }
    if (pending == 0) gl->SetMaterial(over);
    draw(limit);
    return;
  }

  if (kind == kPassOutline) {
    // Parts whose material has the lowest flag bit set get no outline.
    if (prim->material && (prim->material->flags & 1)) return;
    m_outline.material.selfIllumination = 1.0f;
    gl->BindPixelEffect(nullptr);
    gl->BindVertexEffect(nullptr);
    gl->SetMaterial(&m_outline.material);
    DrawPartOutline(gl, prim, object);
    return;
  }

  if (FXMaterial* fx = part->fxmat) {
    // Lights are gathered only for the normal pass and only when one of the material's effects
    // reads light arrays; otherwise m_currentLights is left as it was.
    if (kind == kPassNormal && prim->material && UsesLights(prim->material)) GatherPartLights(object);
    if (object) {
      object->ApplyTint(prim, prim->material);
      fx->ApplyParameters(object, kind, gl);
      fx->SetAge(object->m_animtime);
    }
    // BeginPass returning false ends the loop, so an effect with two passes in this kind is asked
    // three times. With a limit of 1 each pass is drawn inside draw, before EndPass runs; with a
    // higher one the instance may still be waiting then.
    for (int32_t pass = 0; pass < kMaxEffectPasses && fx->BeginPass(gl, pass, kind, pending); ++pass) {
      draw(limit);
      fx->EndPass(gl, kind);
    }
    return;
  }

  // A plain part draws a private copy of its material, so the object's
  // colour never leaks into the shared one.
  SuperMaterial copy = prim->material ? *prim->material : SuperMaterial{};
  // The copy drops the shared material's name and starts a count of its own, so neither is carried
  // over from the original.
  copy.name = nullptr;
  copy.references = 1;
  // Only materials with one of these two flags take the object's colour; the others keep the extra
  // values they were copied with.
  if (object && prim->material && (prim->material->flags & (0x200 | 0x1000)))
    for (int i = 0; i < 4; ++i) copy.extra[i] = object->m_color[i];
  if (pending == 0) {
    gl->BindPixelEffect(nullptr);
    gl->BindVertexEffect(nullptr);
    gl->BindExtraEffect(nullptr);
    copy.LoadTextures();
    gl->SetMaterial(&copy);
  }
  // Drawn at once and not through the batch: copy is a local, and a draw left waiting would
  // outlive the material set for it.
  gl->DrawVB(base->vb, base->ib, prim, 1);
}
