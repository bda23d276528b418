/*
 * Builds textured background spheres and draws each in the pass that fits its blending. The
 * constructor makes the geometry, picks an effect or plain material, hands both to a mesh and
 * registers that mesh; the destructor undoes the registration and lets the mesh go. Textures used
 * by the spheres are also collected in one cache shared by all of them, which outlives any single
 * sphere and is emptied by FreeSkyBoxTextures.
 */
#include "gk/scene/planet.h"

#include <cstring>
#include <set>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/scene/bodyhelpers.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/primshapes.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kPlanetTextureFlags = 0x101;

// Textures that stay loaded across sector groups.
constexpr const char* kKeptTextures[] = {
    "textures/b_nebula_blue_02_02c.gtx", "textures/b_nebula_blue_01_03c.gtx", "textures/b_starmask_02.gtx",
    "b_planet_terran_01",                "b_planet_ice_02",
};

// Each texture in the cache carries one reference of the cache, so none is
// freed while the cache still points at it.
std::set<SuperTexture*>& Cache() {
  static std::set<SuperTexture*> cache;
  return cache;
}

// The comparison is exact, so a name matches only with the same path, extension and case as in the
// list.
bool Kept(const char* texture) {
  if (!texture) return false;
  for (const char* name : kKeptTextures)
    if (std::strcmp(name, texture) == 0) return true;
  return false;
}

}  // namespace

BodyMaterial MakeBodyMaterial(const char* texture, const Float3* colour) {
  BodyMaterial out;
  if (texture && g_fxinfo && g_fxfactory) out.fx = g_fxfactory->GetMaterial(g_fxinfo->FindDefinition(texture));
  // With an effect material the colour is ignored and plain stays null, so callers must test which
  // of the two is set.
  if (out.fx) return out;
  out.plain = bodies::NewMaterial();
  if (texture) out.plain->textures[kTextureBase] = bodies::GetTexture(texture, kPlanetTextureFlags);
  const Float3 c = colour ? *colour : Float3{1, 1, 1};
  out.plain->diffuse[0] = c.x;
  out.plain->diffuse[1] = c.y;
  out.plain->diffuse[2] = c.z;
  out.plain->diffuse[3] = 1.0f;
  return out;
}

void AddBodyPart(GKMesh* mesh, GKPrimitive* prim, const BodyMaterial& material, const void* owner) {
  if (!material.fx) prim->material = material.plain;
  mesh->AddPart(prim, nullptr, nullptr, nullptr, material.fx);
  mesh->CreateBuffers();
  bodies::RegisterByAddress(mesh, "", owner);
}

void ReleaseBodyMesh(GKMesh* mesh, const void* owner) {
  if (!mesh) return;
  // Unregistering comes first, while the mesh is sure to exist, and needs the same tag and owner
  // that AddBodyPart used.
  bodies::UnregisterByAddress(mesh, "", owner);
  mesh->FreeBuffers();
  mesh->Release();
}

Planet::Planet(const char* texture, const char* illumtexture, const Float3* colour, float radius, int32_t rings,
               int32_t segments, bool invert, bool doubleUV, int32_t blend)
    : m_radius(radius) {
  rings = bodies::ClampSphereCount(rings, "rings");
  segments = bodies::ClampSphereCount(segments, "segments");
  m_prim = new GKPrimitive;
  MakeSpherePrimitive(radius, segments, rings, 1, 1, m_prim);
  // The indices stay as they are, so mirroring one axis reverses the winding and the faces point
  // the other way.
  if (invert && m_prim->positions)
    for (int32_t i = 0; i < m_prim->count; ++i) m_prim->positions[3 * i] = -m_prim->positions[3 * i];
  if (doubleUV && m_prim->texcoords)
    for (int32_t i = 0; i < m_prim->count; ++i) m_prim->texcoords[2 * i] *= 2.0f;
  m_mesh = new GKMesh;
  BodyMaterial material = MakeBodyMaterial(texture, colour);
  if (material.plain) {
    SuperMaterial* m = material.plain;
    if (illumtexture) m->textures[kTextureIllumination] = bodies::GetTexture(illumtexture, kPlanetTextureFlags);
    // Blend values outside 1..3 leave the material's flags alone, and an effect material ignores
    // blend altogether.
    if (blend >= 1 && blend <= 3) m->flags = blend == 1 ? 53u : blend == 2 ? 23u : 8213u;
  }
  AddBodyPart(m_mesh, m_prim, material, this);
  // A sphere without a texture keeps its plain material out of the cache.
  SuperMaterial* m = m_prim->material;
  // The insert reports whether the texture is new, so spheres that share one add a single cache
  // reference. A kept base texture also keeps the illumination texture out of the cache.
  if (texture && m && !Kept(texture))
    for (SuperTexture* t : m->textures)
      if (t && Cache().insert(t).second) ++t->references;
  if (m)
    for (SuperTexture* t : m->textures) bodies::LoadTexture(t);
}

Planet::~Planet() { ReleaseBodyMesh(m_mesh, this); }

void Planet::Render(GKGL* gl, int pass) {
  if (!gl || !m_prim || !m_prim->material) return;
  const bool blended = (m_prim->material->flags & kMaterialBlend) != 0;
  // Passes other than 0 and 1 draw nothing.
  if ((pass == 1) != blended || (pass != 0 && pass != 1)) return;
  if (blended && gl->GetOption(25) == 1) return;
  if (!BeginDraw(gl, m_radius)) return;
  m_mesh->Render(gl, pass);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  gl->PopMatrix();
}

void FreeSkyBoxTextures() {
  GKGL* gl = CurrentDriver();
  // Works from a copy so that the cache is already empty when textures begin to be released.
  const std::vector<SuperTexture*> cache(Cache().begin(), Cache().end());
  Cache().clear();
  for (SuperTexture* t : cache) {
    if (t->handle) {
      if (gl) gl->FreeTexture(t->handle);
      // A texture that others still reference survives the release below, so it must not keep the
      // freed driver handle.
      t->handle = nullptr;
    }
    // Gives back the reference taken when the constructor cached the texture.
    bodies::ReleaseTexture(t);
  }
}

size_t PlanetTextureCacheSize() { return Cache().size(); }

bool PlanetTextureCached(const SuperTexture* texture) {
  return Cache().count(const_cast<SuperTexture*>(texture)) != 0;
}
