// The glow resources and passes: the source pass into the small target, the
// blur steps between the two targets, and the composite over the frame.
#include "gk/supervisor/glow.h"

#include <algorithm>
#include <cstring>

#include "gk/fx/fxsettings.h"
#include "gk/gimage.h"
#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/modelist.h"

namespace {

constexpr const char* kGlowShader = "shaders/glow.cg";
constexpr int32_t kCompositeType = kPrimTriangleStrip | kPrimScreenSpace2;

// Strip order: bottom right, bottom left, top right, top left. The texture's v runs downwards, so
// the corner (1, -1) pairs with (1, 1) in kTexCoords and (-1, 1) with (0, 0).
constexpr float kQuadPositions[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
constexpr float kTexCoords[8] = {1, 1, 0, 1, 1, 0, 0, 0};

// type must be a kind for which CreateGKPrimitive allocates both positions and texture
// coordinates, such as a triangle strip. The 12 and 8 floats copied fill its 4 vertices exactly.
GKPrimitive* MakeQuad(int32_t type, const float (&positions)[12]) {
  GKPrimitive* quad = CreateGKPrimitive(type, 4);
  std::copy(std::begin(positions), std::end(positions), quad->positions);
  std::copy(std::begin(kTexCoords), std::end(kTexCoords), quad->texcoords);
  return quad;
}

void FreeQuad(GKPrimitive*& quad) {
  if (!quad) return;
  quad->FreeData();
  delete quad;
  quad = nullptr;
}

// Direct3D 9-era drivers sample texel corners: half a texel moves the
// coordinates onto the centres.
bool SamplesTexelCorners(GKGL* gl) {
  ModeList* modes = gl ? gl->GetModeList() : nullptr;
  const char* name = modes ? modes->description : nullptr;
  return name && (std::strcmp(name, "DirectX9 GKGL driver") == 0 || std::strcmp(name, "DirectX8.1 GKGL driver") == 0);
}

// Gives an effect the pair's program (keeping its own aside) when a driver
// links the two into one.
void TakePairProgram(GKEffect* effect, GKEffect* pair, GKGLEffect*& own, GKGL* gl) {
  // The last test also protects repeated calls: once the pair's program is in place, taking it
  // again would overwrite own with it and lose the effect's original program.
  if (!effect || !pair || !pair->m_driverEffect || effect->m_driverEffect == pair->m_driverEffect) return;
  own = effect->m_driverEffect;
  // The old handles go back to the old program before the switch, and new ones are fetched after
  // it.
  effect->Release(gl);
  effect->m_driverEffect = pair->m_driverEffect;
  effect->LookupParameters(gl);
}

void GiveBackOwnProgram(GKEffect* effect, GKGLEffect*& own, GKGL* gl) {
  // A null own means that no program was taken or that it was already returned.
  if (!effect || !own) return;
  effect->Release(gl);
  effect->m_driverEffect = own;
  own = nullptr;
  effect->LookupParameters(gl);
}

void DropReference(GKEffect*& effect) {
  // The count stops at 0 and the effect is not deleted here; only this holder's pointer is
  // cleared.
  if (effect && effect->m_references > 0) --effect->m_references;
  effect = nullptr;
}

}  // namespace

int32_t GlowTargetWidth(int32_t frameWidth, int32_t frameHeight, int32_t height) {
  if (frameHeight <= 0) return height;
  // Keeps the frame's proportions and rounds an odd width up to an even one. A 1280 x 720 frame at
  // height 256 gives 455, then 456; 1920 x 1080 at height 240 gives 426, which stays.
  return ((frameWidth * height / frameHeight) + 1) & ~1;
}

// Only the quads are freed here. Targets, material and effect references are let go by
// ReleaseGlow, which has to run earlier.
GlowState::~GlowState() {
  FreeQuad(quad);
  FreeQuad(composite);
}

void DrawScreenQuad(GKGL* gl, GKPrimitive* quad, SuperMaterial* material) {
  if (!gl || !quad || !material) return;
  // The quad is lent to the given material for one draw. Its own must come back afterwards,
  // because InitGlow uses quad->material to tell whether the glow is already set up.
  SuperMaterial* saved = quad->material;
  quad->material = material;
  material->LoadTextures();
  gl->SetMaterial(material);
  gl->SetBlendFlags(static_cast<int32_t>(material->flags));
  if (GKEffect* vertex = material->vertexProgram) {
    // The program is bound before BindParameters sets its values; the pixel stage below keeps the
    // same order.
    gl->BindVertexEffect(vertex->m_driverEffect);
    vertex->BindParameters(gl, material, 0);
  }
  if (GKEffect* pixel = material->fragmentProgram) {
    gl->BindPixelEffect(pixel->m_driverEffect);
    pixel->BindParameters(gl, material, 0);
  }
  if (material->pairProgram) gl->BindExtraEffect(material->pairProgram->m_driverEffect);
  gl->DrawPrimitive(quad, 1);
  quad->material = saved;
}

void SetGlowQuality(int32_t quality) {
  if (quality == g_glow_quality) return;
  // InitGlow keeps targets that exist, so without this release the old size would survive. The new
  // quality is stored in between because InitGlow reads it for the height.
  if (g_supervisor) g_supervisor->ReleaseGlow();
  g_glow_quality = quality;
  if (g_supervisor) g_supervisor->InitGlow();
}

// The quad alone proves nothing, as ReleaseGlow keeps it; the pixel effect is what that call
// clears.
bool Supervisor::GlowResourcesReady() const { return m_glow.quad && ProgramOf(m_glow.pixel); }

// Can run again over existing state: targets, effects, material and quads are created only where
// their pointer is null.
void Supervisor::InitGlow() {
  GlowState& g = m_glow;
  GKGL* gl = m_gkgl;
  const FrameResolution& frame = kFrameResolutions[std::clamp(g_frame_resolution, 0, kFrameResolutionCount - 1)];
  const int32_t height = g_glow_quality ? kGlowHighHeight : kGlowLowHeight;
  int32_t width = GlowTargetWidth(frame.width, frame.height, height);
  const bool wide = gl && gl->GetOption(kOptionWideScreen);
  if (wide) width *= 2;
  GImage image;
  image.width = width;
  image.height = height;
  image.format = 4;
  image.gtxValue = 1.0f;

  // After a device reset the records stay and only their driver textures
  // are gone.
  for (SuperTexture* target : g.targets)
    if (target && !target->handle) LoadTexture(target);

  if (!g.vertex) g.vertex = FindShader(kGlowShader, kVertexProgram);
  if (!g.pixel) g.pixel = FindShader(kGlowShader, kFragmentProgram);
  if (!g.pair) g.pair = GetShaderPair(g.vertex, g.pixel);
  // Both stages are needed. If just one was found, its reference is given up too, and the glow
  // stays not ready.
  if (!g.vertex || !g.pixel) {
    DropReference(g.vertex);
    DropReference(g.pixel);
    DropReference(g.pair);
    return;
  }
  TakePairProgram(g.vertex, g.pair, g.vertexOwn, gl);
  TakePairProgram(g.pixel, g.pair, g.pixelOwn, gl);
  g.sampleCount = kMaxBlurSamples;
  // Read after the pair's program is in place, since taking it repeats the lookup and may change
  // the number of weights. Another pixel effect class keeps the maximum of 4.
  if (auto* fp = dynamic_cast<GKFPGlowEffect*>(g.pixel)) g.sampleCount = static_cast<int32_t>(fp->m_weights.size());

  for (SuperTexture*& target : g.targets) {
    if (target) continue;
    target = CreateTextureFromImage(&image, kGlowTargetFlags, nullptr, gl);
    // The square width stays in image, so a second target created after this and the texel size
    // below use it too.
    if (!target) {
      // Some drivers take render targets only square.
      image.width = height;
      target = CreateTextureFromImage(&image, kGlowTargetFlags, nullptr, gl);
    }
    if (!target) {
      // A target missing even after the second attempt undoes the whole setup, so no half-built
      // state remains.
      ReleaseGlow();
      return;
    }
  }
  // Both targets are made alike; the blur's regions are in their texels.
  g.size[0] = g.targets[0]->width;
  g.size[1] = g.targets[0]->height;
  g.texelSize[0] = 1.0f / static_cast<float>(image.width);
  g.texelSize[1] = 1.0f / static_cast<float>(image.height);
  if (wide) g.texelSize[0] *= 0.5f;

  // The quads and material are already set up, so only the base slot has to follow a replaced
  // target. The slot holds a reference of its own, hence the increment next to the one kept by
  // g.targets.
  if (g.quad && g.quad->material) {
    SuperMaterial* material = g.quad->material;
    if (material->textures[kTextureBase] != g.targets[0]) {
      if (material->textures[kTextureBase]) ReleaseTexture(material->textures[kTextureBase]);
      material->textures[kTextureBase] = g.targets[0];
      ++g.targets[0]->references;
    }
    return;
  }
  if (!g.material) {
    g.material = GetMaterial(nullptr);
    std::fill(std::begin(g.material->diffuse), std::end(g.material->diffuse), 1.0f);
    g.material->selfIllumination = 0;
    g.material->flags = kGlowBlurFlags;
  }
  if (!g.quad) g.quad = MakeQuad(kPrimTriangleStrip, kQuadPositions);
  if (!g.composite) g.composite = MakeQuad(kCompositeType, kGlowCompositePositions);
  g.quad->material = g.material;
  g.composite->material = g.material;
  if (SamplesTexelCorners(gl)) {
    // Even entries are u and move by half the texel width, odd ones are v and move by half its
    // height. For a target 240 texels high, v grows by 0.5 / 240, about 0.0021.
    for (GKPrimitive* quad : {g.quad, g.composite})
      for (int i = 0; i < 8; ++i) quad->texcoords[i] += 0.5f * g.texelSize[i % 2];
  }
}

void Supervisor::ReleaseGlow() {
  GlowState& g = m_glow;
  // Own programs go back first, because DropReference clears the effect pointers this step needs.
  GiveBackOwnProgram(g.vertex, g.vertexOwn, m_gkgl);
  GiveBackOwnProgram(g.pixel, g.pixelOwn, m_gkgl);
  DropReference(g.vertex);
  DropReference(g.pixel);
  DropReference(g.pair);
  for (SuperTexture*& target : g.targets) {
    if (target) ReleaseTexture(target);
    target = nullptr;
  }
  if (g.material) {
    // ReleaseMaterial lets go of the slots' references.
    ReleaseMaterial(g.material);
    g.material = nullptr;
  }
  // The quads are kept for the next InitGlow. A null material sends it past its early return, so
  // that it attaches a new one.
  if (g.quad) g.quad->material = nullptr;
  if (g.composite) g.composite->material = nullptr;
}

void Supervisor::RenewLostGlowTargets() {
  GlowState& g = m_glow;
  // A first target without a driver handle marks the loss. With the glow switched off or not
  // ready, nothing is renewed.
  if (!g_fx_settings.rglow || !GlowResourcesReady() || !g.targets[0] || g.targets[0]->handle) return;
  for (SuperTexture*& target : g.targets) {
    if (target) ReleaseTexture(target);
    target = nullptr;
  }
  // Creates fresh targets in the emptied slots and, finding the quad's material still attached,
  // points its base slot at the new first one.
  InitGlow();
}
