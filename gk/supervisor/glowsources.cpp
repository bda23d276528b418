#include "gk/supervisor/glowsources.h"

#include <algorithm>
#include <cmath>

#include "gk/gkmatrix.h"
#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/glowregions.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

// Vertex format bits (the flexible vertex format code of a buffer).
constexpr int32_t kFormatNormal = 0x10;
constexpr int32_t kFormatColour = 0x40;
// GKGL options read from the proxy's copy.
constexpr int32_t kOptionEnvironmentMap = 2;
// With fog off the built-in programs fade nothing nearer than their fog end
// of 1000000; well inside it their fog factor is exactly 1.
constexpr float kUnfoggedDistance = 500000.0f;
// Around every box: edges that round outwards, lines and points a pixel wide.
constexpr float kSlack = 1.0f;
// Points this close to the eye plane, or behind it, have no place on the target.
constexpr float kNearW = 1.0e-6f;

struct Clip {
  float x, y, w;
};

Clip Project(const Matrix4& m, float x, float y, float z) {
  return {m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3],
          m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3],
          m.m[3][0] * x + m.m[3][1] * y + m.m[3][2] * z + m.m[3][3]};
}

float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

bool AllZero(const float (&v)[3]) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

}  // namespace

bool GlowWholeTargetView(GKGL* gl, float width, float height) {
  // GKGL options: 7 wide screen, 10 stereo eye, 17 and 18 flipped targets.
  float viewport[4] = {};
  gl->GetViewport(viewport);
  float origin[2] = {};
  gl->GetViewportOrigin(&origin[0], &origin[1]);
  float renderWidth = 0, renderHeight = 0;
  gl->GetRenderSize(&renderWidth, &renderHeight);
  return viewport[0] == 0 && viewport[1] == 0 && viewport[2] == 1 && viewport[3] == 1 && origin[0] == 0 &&
         origin[1] == 0 && renderWidth == width && renderHeight == height && !gl->GetOption(7) &&
         gl->GetOption(10) == 0 && !gl->GetOption(17) && !gl->GetOption(18);
}

void GlowSourceWatcher::Drawn(GKGL_Proxy& proxy, const GKPrimitive& primitive, const GKGLVB_Proxy* vertices) {
  if (m_regions.Whole()) return;
  const int32_t kind = primitive.Kind();
  const bool screen = (primitive.type & (kPrimScreenSpace | kPrimScreenSpace2)) != 0;
  if (vertices) {
    // From a buffer the driver draws no 2-D geometry, sprites or fans.
    if (screen || kind == kPrimSprites || kind == kPrimTriangleArrays || kind > kPrimIndexedTriangleStrip) return;
  } else {
    if (primitive.count <= 0 || !primitive.positions || kind >= kPrimSpriteArrays) return;
    if (screen) {
      // 2-D geometry is not followed.
      m_regions.SetWhole();
      return;
    }
  }
  // A program of the host's (or one bound before the pass) may put
  // anything anywhere.
  for (Stage stage : {m_vertexStage, m_pixelStage, m_extraStage}) {
    if (stage == Stage::kHost || stage == Stage::kUnknown) {
      m_regions.SetWhole();
      return;
    }
  }
  if (!GlowWholeTargetView(&proxy, static_cast<float>(m_regions.Width()), static_cast<float>(m_regions.Height()))) {
    m_regions.SetWhole();
    return;
  }
  Matrix4 projection, view, model, modelView, modelViewProjection;
  proxy.GetProjectionMatrix(0, &projection);
  proxy.GetViewMatrix(0, &view);
  proxy.GetModelMatrix(&model);
  Matrix4Multiply(view, model, modelView);
  Matrix4Multiply(projection, modelView, modelViewProjection);

  // The model-space box of what is drawn, where one box serves.
  Box box{};
  bool haveBox = false;
  if (vertices) {
    if (vertices->PositionState() == GKGLVB_Proxy::Positions::kKnown) {
      std::copy_n(vertices->PositionMin(), 3, box.min);
      std::copy_n(vertices->PositionMax(), 3, box.max);
      haveBox = true;
    }
  } else if (!primitive.IsSprites()) {
    std::copy_n(primitive.positions, 3, box.min);
    std::copy_n(primitive.positions, 3, box.max);
    for (int32_t i = 1; i < primitive.count; ++i)
      for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(box.min[k], primitive.positions[3 * i + k]);
        box.max[k] = std::max(box.max[k], primitive.positions[3 * i + k]);
      }
    haveBox = true;
  }

  // A plain draw: the driver chooses its built-in programs when both stages
  // are empty, and otherwise keeps its last choice (or, with one stage
  // empty, draws nothing).
  bool dark = m_choiceDark;
  if (m_vertexStage == Stage::kEmpty && m_pixelStage == Stage::kEmpty) {
    dark = ChosenDark(proxy, vertices, haveBox ? &box : nullptr, modelView);
    m_choiceDark = dark;
    m_vertexStage = m_pixelStage = Stage::kBuiltIn;
  }
  if (dark) return;

  if (!vertices && primitive.IsSprites()) {
    MarkSprites(primitive, view, modelViewProjection);
  } else if (!haveBox || !MarkBox(box, modelViewProjection)) {
    m_regions.SetWhole();
  }
}

bool GlowSourceWatcher::ChosenDark(GKGL_Proxy& proxy, const GKGLVB_Proxy* vertices, const Box* box,
                                   const Matrix4& modelView) const {
  // Immediate geometry carries its colour in its vertices.
  if (!vertices || !m_haveMaterial) return false;
  const Material& m = m_material;
  if (m.illuminationMap) return false;
  if (m.environmentMap && proxy.GetOption(kOptionEnvironmentMap)) return false;
  // The programs' diffuse colour: black for a fully self-lit material.
  const float diffuse[3] = {m.selfIllumination == 1.0f ? 0 : m.diffuse[0],
                            m.selfIllumination == 1.0f ? 0 : m.diffuse[1],
                            m.selfIllumination == 1.0f ? 0 : m.diffuse[2]};
  if (vertices->m_vertexFormat & kFormatNormal) {
    // Lit: ambient x diffuse (x the vertex colour) + self-illumination x
    // diffuse, and the lights' share, which is none while they are off
    // (unless a specular power overflows it).
    if (!m_lightsOff || !std::isfinite(m.specularExponent) || m.specularExponent < 0) return false;
    float ambient[3] = {};
    proxy.GetAmbientColor(&ambient[0], &ambient[1], &ambient[2]);
    for (int c = 0; c < 3; ++c)
      if (ambient[c] * diffuse[c] != 0 || m.selfIllumination * m.diffuse[c] != 0) return false;
  } else {
    // Unlit: the vertex colour or the diffuse colour, plus the specular colour.
    if (vertices->m_vertexFormat & kFormatColour) return false;
    if (!AllZero(diffuse) || !AllZero(m.specular)) return false;
  }
  // Black stays black where fog mixes in black, or nothing.
  if (m.flags & kMaterialAdditiveBlend) return true;
  float fog[4] = {};
  proxy.GetFogColor(fog);
  if (fog[0] == 0 && fog[1] == 0 && fog[2] == 0) return true;
  if (proxy.IsFogEnabled() || !box) return false;
  float farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {(corner & 1) ? box->max[0] : box->min[0], (corner & 2) ? box->max[1] : box->min[1],
                        (corner & 4) ? box->max[2] : box->min[2]};
    float q[3];
    for (int r = 0; r < 3; ++r)
      q[r] = modelView.m[r][0] * p[0] + modelView.m[r][1] * p[1] + modelView.m[r][2] * p[2] + modelView.m[r][3];
    farthest = std::max(farthest, Length3(q[0], q[1], q[2]));
  }
  return farthest < kUnfoggedDistance;
}

bool GlowSourceWatcher::MarkBox(const Box& box, const Matrix4& modelViewProjection) {
  const auto width = static_cast<float>(m_regions.Width());
  const auto height = static_cast<float>(m_regions.Height());
  float left = width, top = height, right = 0, bottom = 0;
  int behind = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Clip c = Project(modelViewProjection, (corner & 1) ? box.max[0] : box.min[0],
                           (corner & 2) ? box.max[1] : box.min[1], (corner & 4) ? box.max[2] : box.min[2]);
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.w)) return false;
    if (c.w < 0) {
      ++behind;
      continue;
    }
    if (c.w < kNearW) return false;
    // The viewport: x from -1 on the left, y from +1 at the top row.
    const float x = (c.x / c.w + 1.0f) * 0.5f * width;
    const float y = (1.0f - c.y / c.w) * 0.5f * height;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // Wholly behind the eye: clipped away. Partly: no bounds on the target.
  if (behind == 8) return true;
  if (behind > 0) return false;
  m_regions.AddBox(left - kSlack, top - kSlack, right + kSlack, bottom + kSlack);
  return true;
}

void GlowSourceWatcher::MarkSprites(const GKPrimitive& primitive, const Matrix4& view,
                                    const Matrix4& modelViewProjection) {
  // Each sprite is a square about its centre, spanned by the view's right
  // and up vectors (or unit vectors turned about the line of sight) times
  // half its size: inside a cube of half its diagonal.
  const float axis = std::max(
      {1.0f, Length3(view.m[0][0], view.m[0][1], view.m[0][2]), Length3(view.m[1][0], view.m[1][1], view.m[1][2])});
  for (int32_t s = 0; s < primitive.count; ++s) {
    const float size = primitive.sizes ? primitive.sizes[s] : primitive.spriteSize;
    const float e = std::fabs(size) * 0.5f * axis * 1.41422f;
    const float* c = primitive.positions + 3 * s;
    const Box box{{c[0] - e, c[1] - e, c[2] - e}, {c[0] + e, c[1] + e, c[2] + e}};
    if (!MarkBox(box, modelViewProjection)) {
      m_regions.SetWhole();
      return;
    }
  }
}

void GlowSourceWatcher::MaterialSet(const SuperMaterial& material) {
  m_haveMaterial = true;
  Material& m = m_material;
  std::copy_n(material.diffuse, 3, m.diffuse);
  std::copy_n(material.specular, 3, m.specular);
  m.specularExponent = material.specularExponent;
  m.selfIllumination = material.selfIllumination;
  m.flags = material.flags;
  m.environmentMap = material.textures[kTextureEnvironment] != nullptr;
  m.illuminationMap = material.textures[kTextureIllumination] != nullptr;
  // The driver unbinds the programs the material has none of.
  if (!ProgramOf(material.vertexProgram)) m_vertexStage = Stage::kEmpty;
  if (!ProgramOf(material.fragmentProgram)) m_pixelStage = Stage::kEmpty;
  if (!ProgramOf(material.pairProgram)) m_extraStage = Stage::kEmpty;
}

void GlowSourceWatcher::EffectBound(EffectStage stage, bool bound) {
  const Stage now = bound ? Stage::kHost : Stage::kEmpty;
  switch (stage) {
    case EffectStage::kVertex:
      m_vertexStage = now;
      break;
    case EffectStage::kPixel:
      m_pixelStage = now;
      break;
    case EffectStage::kExtra:
      m_extraStage = now;
      break;
  }
}

void GlowSourceWatcher::Cleared(int32_t flags) {
  // The proxy keeps no clear colour: a colour clear may fill the target.
  if (flags & kClearColour) m_regions.SetWhole();
}

void GlowSourceWatcher::Unmodelled() { m_regions.SetWhole(); }
