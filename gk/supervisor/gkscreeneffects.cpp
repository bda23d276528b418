/*
 * Connects the full-screen passes to their shader programs. LookupParameters fetches handles by
 * name from the current driver effect, SetTextureMatrix uses them to send the quad matrix or the
 * material's first texture, and Release gives them up again. Handles belong to the program they
 * came from, so a change of driver effect needs Release before it and LookupParameters after it.
 * The glow programs also declare how many taps they use, and the handle lists are sized from that.
 * The glow and distortion vertex classes share one builder for vertex and index buffers.
 */
#include "gk/supervisor/gkscreeneffects.h"

#include <cstdio>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/partbuffercounts.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

// Position, colour and one texture coordinate: the layout the screen-pass
// programs read. (0x112 would announce a normal in place of the colour and
// put the texture coordinate past the 24-byte stride.)
constexpr int32_t kQuadStride = 24;
constexpr int32_t kQuadFormat = kScreenPassVertexLayout;

// The lookup's result is not checked here. A parameter the program lacks is caught later, when the
// setters ask IsValidHandle before using the handle.
GKGLEffectHandle Find(GKGLEffect* fx, const char* name) {
  GKGLEffectHandle h;
  fx->GetParameterByName(name, &h);
  return h;
}

// The handle of a numbered name: the format with the digit i.
GKGLEffectHandle FindNumbered(GKGLEffect* fx, const char* format, int32_t i) {
  char name[32];
  // The format "T%d_Offset" with i = 2 gives "T2_Offset". The 32 bytes hold the short names used
  // here, and snprintf would cut a longer one instead of overrunning.
  std::snprintf(name, sizeof name, format, i);
  return Find(fx, name);
}

// With no driver effect left to take the handle, it is simply reset to its default state.
void Invalidate(GKGLEffect* fx, GKGLEffectHandle& h) {
  if (fx)
    fx->Reserved11(&h);
  else
    h = GKGLEffectHandle{};
}

// A program declares its sample (or sampler) count as the first integer of
// the parameter's handle, one more than the count; 4 without it. The handle
// then carries the count.
int32_t DeclaredCount(GKGLEffect* fx, const char* name, GKGLEffectHandle& handle) {
  // Clears what an earlier lookup left, because the index then holds the decoded count and no
  // longer the count plus one.
  handle = GKGLEffectHandle{};
  int32_t count = kMaxBlurSamples;
  // Index 0 is treated as undeclared and keeps the default of 4. An index of 3 gives 2 taps; 9
  // gives 8, which is logged and cut to 4 below.
  if (fx->GetParameterByName(name, &handle) && handle.index != 0) count = handle.index - 1;
  if (count > kMaxBlurSamples) {
    LogPrintf(g_game_log, "A blur program declares %d for %s; %d are used.\n", count, name, kMaxBlurSamples);
    count = kMaxBlurSamples;
  }
  if (count < 0) count = 0;
  handle.index = count;
  return count;
}

// The texture of the material's first slot, loaded on demand.
GKGLTexture* FirstTexture(SuperMaterial* material) {
  // Either a missing material or an empty slot gives null, which the callers pass on to SetTexture
  // as the texture.
  SuperTexture* texture = material ? material->textures[kTextureBase] : nullptr;
  return texture ? texture->GetHandle() : nullptr;
}

}  // namespace

Matrix4 ScreenQuadMatrix() {
  // The look-at matrix from (0, 0, -5) towards the origin, y up.
  const Float3 eye{0, 0, -5}, up{0, 1, 0};
  // The eye lies on the negative z axis, so forward becomes (0, 0, 1) once normalized. The cross
  // products below then give x = (1, 0, 0) and y = (0, 1, 0), which leaves the view without any
  // rotation.
  Float3 forward{-eye.x, -eye.y, -eye.z};
  NormalizeVector3(forward);
  Float3 x{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
           up.x * forward.y - up.y * forward.x};
  NormalizeVector3(x);
  const Float3 y{forward.y * x.z - forward.z * x.y, forward.z * x.x - forward.x * x.z,
                 forward.x * x.y - forward.y * x.x};
  auto dot = [&](const Float3& a) { return a.x * eye.x + a.y * eye.y + a.z * eye.z; };
  Matrix4 view = Matrix4::Identity();
  const Float3 axes[3] = {x, y, forward};
  // Each row is an axis followed by minus its dot product with the eye. For forward that is 5, so
  // a quad at z = 0 lies 5 units in front of the eye.
  for (int r = 0; r < 3; ++r) {
    view.m[r][0] = axes[r].x;
    view.m[r][1] = axes[r].y;
    view.m[r][2] = axes[r].z;
    view.m[r][3] = -dot(axes[r]);
  }
  // An orthographic box 4 units wide and high, depth 0.2 to 20.
  Matrix4 projection = Matrix4::Identity();
  projection.m[0][0] = 0.5f;
  projection.m[1][1] = 0.5f;
  // These are 1 / (20 - 0.2) and -0.2 / (20 - 0.2), mapping depth 0.2 to 0 and 20 to 1. The quad's
  // distance of 5 gives 5 * 0.050505053 - 0.010101011, about 0.2424.
  projection.m[2][2] = 0.050505053f;
  projection.m[2][3] = -0.010101011f;
  Matrix4 scale = Matrix4::Identity();
  // Doubling x and y cancels the projection's 0.5, so a corner at 1 stays at 1 and the quad fills
  // the screen.
  scale.m[0][0] = 2.0f;
  scale.m[1][1] = 2.0f;
  Matrix4 pv, result;
  Matrix4Multiply(projection, view, pv);
  // The scale stands on the right, so it acts on the vertex first, then the view, then the
  // projection. Both earlier factors keep their translation in the last column, which relies on
  // this order.
  Matrix4Multiply(pv, scale, result);
  return result;
}

// Returns 1 on every path, also when there is nothing to build or a buffer cannot be created or
// locked. Callers that need to know must look at part->vb and part->ib.
int32_t BuildScreenQuadBuffers(GKGL* gl, MeshPart* part) {
  if (!gl || !part || !part->prim) return 1;
  const GKPrimitive& p = *part->prim;
  const int32_t count = partbuffers::VertexCount(p);
  part->vb = gl->CreateVB(count, kQuadStride, kQuadFormat, 0);
  void* out = nullptr;
  if (part->vb && part->vb->Lock(0, static_cast<uint32_t>(count * kQuadStride), &out, 0) && out) {
    auto* bytes = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < count; ++i) {
      // Zeroed for each vertex, so a primitive without positions or texture coordinates still
      // yields defined values.
      float position[3] = {}, uv[2] = {};
      if (p.positions) std::memcpy(position, p.positions + static_cast<size_t>(i) * 3, sizeof position);
      if (p.HasTexCoords() && p.texcoords) std::memcpy(uv, p.texcoords + static_cast<size_t>(i) * 2, sizeof uv);
      const uint32_t white = 0xFFFFFFFFu;
      // The offsets 0, 12 and 16 follow from 12 bytes of position and 4 of colour; 8 bytes of
      // texture coordinate complete the 24-byte stride. They must change together with kQuadStride
      // and kQuadFormat.
      std::memcpy(bytes, position, 12);
      std::memcpy(bytes + 12, &white, 4);
      std::memcpy(bytes + 16, uv, 8);
      bytes += kQuadStride;
    }
    part->vb->Unlock();
  }
  const int32_t indexCount = partbuffers::IndexCount(p);
  // Indices are 16 bits wide, hence 2 bytes each both in the buffer size and in the copy.
  part->ib = gl->CreateIB(indexCount * 2, 2, 0);
  out = nullptr;
  if (part->ib && part->ib->Lock(0, static_cast<uint32_t>(indexCount * 2), &out, 0) && out) {
    if (indexCount > 0) std::memcpy(out, p.indices, static_cast<size_t>(indexCount) * 2);
    part->ib->Unlock();
  }
  return 1;
}

// --- Glow.

GKGlowEffect::GKGlowEffect() {
  // A new effect starts unreferenced; users are counted in this field, and DropReference in
  // glow.cpp takes one off.
  m_references = 0;
  m_vertexLayout = kScreenPassVertexLayout;
}

void GKGlowEffect::LookupParameters(GKGL* /*gl*/) {
  GKGLEffect* fx = m_driverEffect;
  if (!fx) return;
  m_modelViewProj = Find(fx, "ModelViewProj_matrix");
  // The count must come first because it sizes the offset list. A program with 3 samples gets
  // handles for T0_Offset to T2_Offset.
  const int32_t samples = DeclaredCount(fx, "NumSamples", m_numSamples);
  m_tapOffsets.assign(static_cast<size_t>(samples), GKGLEffectHandle{});
  for (int32_t i = 0; i < samples; ++i) m_tapOffsets[static_cast<size_t>(i)] = FindNumbered(fx, "T%d_Offset", i);
  m_quad = ScreenQuadMatrix();
}

// Must run while m_driverEffect is still the program the handles came from, since each one is
// handed back to it.
void GKGlowEffect::Release(GKGL* /*gl*/) {
  Invalidate(m_driverEffect, m_modelViewProj);
  for (GKGLEffectHandle& h : m_tapOffsets) Invalidate(m_driverEffect, h);
  m_tapOffsets.clear();
  Invalidate(m_driverEffect, m_numSamples);
}

void GKGlowEffect::SetTextureMatrix(GKGL* gl, SuperMaterial* /*material*/) {
  if (m_driverEffect && m_driverEffect->IsValidHandle(&m_modelViewProj, gl))
    m_driverEffect->SetMatrix(&m_modelViewProj, &m_quad, gl, 0);
}

GKFPGlowEffect::GKFPGlowEffect() { m_references = 0; }

void GKFPGlowEffect::LookupParameters(GKGL* /*gl*/) {
  GKGLEffect* fx = m_driverEffect;
  if (!fx) return;
  // The sample count sizes both weights and offsets, while samplers have a count of their own.
  // InitGlow later reads the length of m_weights as the number of blur taps.
  const int32_t samples = DeclaredCount(fx, "NumSamples", m_numSamples);
  const int32_t samplers = DeclaredCount(fx, "NumSamplers", m_numSamplers);
  m_samplers.assign(static_cast<size_t>(samplers), GKGLEffectHandle{});
  m_weights.assign(static_cast<size_t>(samples), GKGLEffectHandle{});
  m_offsets.assign(static_cast<size_t>(samples), GKGLEffectHandle{});
  for (int32_t i = 0; i < samplers; ++i) m_samplers[static_cast<size_t>(i)] = FindNumbered(fx, "T%d", i);
  for (int32_t i = 0; i < samples; ++i) {
    m_weights[static_cast<size_t>(i)] = FindNumbered(fx, "W%d", i);
    m_offsets[static_cast<size_t>(i)] = FindNumbered(fx, "o%d", i);
  }
}

void GKFPGlowEffect::Release(GKGL* /*gl*/) {
  // Once the lists are empty, SetTextureMatrix binds nothing until the next LookupParameters.
  for (auto* list : {&m_samplers, &m_weights, &m_offsets}) {
    for (GKGLEffectHandle& h : *list) Invalidate(m_driverEffect, h);
    list->clear();
  }
  Invalidate(m_driverEffect, m_numSamples);
  Invalidate(m_driverEffect, m_numSamplers);
}

void GKFPGlowEffect::SetTextureMatrix(GKGL* gl, SuperMaterial* material) {
  GKGLEffect* fx = m_driverEffect;
  if (!fx) return;
  // Every sampler gets the same texture, each on its own unit i, so the taps differ by offset and
  // weight and not by image.
  for (size_t i = 0; i < m_samplers.size(); ++i)
    if (fx->IsValidHandle(&m_samplers[i], gl))
      fx->SetTexture(&m_samplers[i], FirstTexture(material), static_cast<int32_t>(i), gl);
}

// --- Shadow blur.

GKShadowBlurEffect::GKShadowBlurEffect() {
  m_references = 0;
  // Declares the same layout as the glow vertex class, though this class looks up no parameters
  // and leaves BuildVertexBuffer to its base.
  m_vertexLayout = kScreenPassVertexLayout;
}

GKFPShadowBlurEffect::GKFPShadowBlurEffect() { m_references = 0; }

void GKFPShadowBlurEffect::LookupParameters(GKGL* /*gl*/) {
  if (!m_driverEffect) return;
  m_baseTexture = Find(m_driverEffect, "BaseTexture");
  m_texelSize = Find(m_driverEffect, "TexelSize");
}

void GKFPShadowBlurEffect::Release(GKGL* /*gl*/) {
  Invalidate(m_driverEffect, m_baseTexture);
  Invalidate(m_driverEffect, m_texelSize);
}

void GKFPShadowBlurEffect::SetTextureMatrix(GKGL* gl, SuperMaterial* material) {
  if (m_driverEffect && m_driverEffect->IsValidHandle(&m_baseTexture, gl))
    m_driverEffect->SetTexture(&m_baseTexture, FirstTexture(material), 0, gl);
}

// size is a target dimension in texels and must not be 0. A size of 512 sends 0.001953125, the
// step from one texel to the next. Without a valid handle the call does nothing.
void GKFPShadowBlurEffect::SetTexelSize(float size, GKGL* gl) {
  if (!m_driverEffect || !m_driverEffect->IsValidHandle(&m_texelSize, gl)) return;
  const float value = 1.0f / size;
  m_driverEffect->SetFloat(&m_texelSize, &value, gl, 0);
}

// --- Head-mounted display distortion.

GKOculusRiftEffect::GKOculusRiftEffect() {
  m_references = 0;
  m_vertexLayout = kScreenPassVertexLayout;
}

void GKOculusRiftEffect::LookupParameters(GKGL* /*gl*/) {
  if (!m_driverEffect) return;
  m_modelViewProj = Find(m_driverEffect, "ModelViewProj_matrix");
  // The matrix is constant, so it is built once per lookup and only sent again for each draw.
  m_quad = ScreenQuadMatrix();
}

void GKOculusRiftEffect::Release(GKGL* /*gl*/) { Invalidate(m_driverEffect, m_modelViewProj); }

void GKOculusRiftEffect::SetTextureMatrix(GKGL* gl, SuperMaterial* /*material*/) {
  if (m_driverEffect && m_driverEffect->IsValidHandle(&m_modelViewProj, gl))
    m_driverEffect->SetMatrix(&m_modelViewProj, &m_quad, gl, 0);
}

GKFPOculusRiftEffect::GKFPOculusRiftEffect() { m_references = 0; }

void GKFPOculusRiftEffect::LookupParameters(GKGL* /*gl*/) {
  if (!m_driverEffect) return;
  // The names must stay in the order of the Parameter enum, as one index serves both: kScale is 3
  // and finds "Scale". A new enum value needs its name here, or a null pointer would be looked up.
  static const char* const kNames[kParameterCount] = {"T0",      "LensCenter",   "ScreenCenter", "Scale",
                                                      "ScaleIn", "HmdWarpParam", "ChromAbParam"};
  for (int i = 0; i < kParameterCount; ++i) m_handles[i] = Find(m_driverEffect, kNames[i]);
}

void GKFPOculusRiftEffect::Release(GKGL* /*gl*/) {
  for (GKGLEffectHandle& h : m_handles) Invalidate(m_driverEffect, h);
}

// Binds the texture alone. The lens and warp handles are looked up by this class, but their values
// have to be set by whoever knows them.
void GKFPOculusRiftEffect::SetTextureMatrix(GKGL* gl, SuperMaterial* material) {
  if (m_driverEffect && m_driverEffect->IsValidHandle(&m_handles[kT0], gl))
    m_driverEffect->SetTexture(&m_handles[kT0], FirstTexture(material), 0, gl);
}

// Each creator returns a new object with a reference count of 0 and no handles yet;
// LookupParameters fills those once a driver effect is set.
GKEffect* CreateGlowVPEffect() { return new GKGlowEffect; }
GKEffect* CreateGlowFPEffect() { return new GKFPGlowEffect; }
GKEffect* CreateShadowBlurVPEffect() { return new GKShadowBlurEffect; }
GKEffect* CreateShadowBlurFPEffect() { return new GKFPShadowBlurEffect; }
GKEffect* CreateOculusRiftVPEffect() { return new GKOculusRiftEffect; }
GKEffect* CreateOculusRiftFPEffect() { return new GKFPOculusRiftEffect; }
