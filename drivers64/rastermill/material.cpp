// The current material and the pipeline states its flags choose.
#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "include/gkeffect.h"

namespace rastermill {
namespace {

bool HasDriverEffect(const GKEffect* program) { return program && program->DriverEffect(); }

}  // namespace

// The material's own effects are bound by the host; only what it lacks is
// unbound here.
int32_t CDirectX::SetMaterial(SuperMaterial* material) {
  m_material = material;
  if (!material) return -1;
  if (static_cast<int32_t>(material->flags) != m_blendFlags) SetBlendFlags(static_cast<int32_t>(material->flags));
  if (!HasDriverEffect(material->pairProgram)) BindExtraEffect(nullptr);
  if (!HasDriverEffect(material->vertexProgram)) BindVertexEffect(nullptr);
  if (!HasDriverEffect(material->fragmentProgram)) BindPixelEffect(nullptr);
  return 0;
}

// The states are only chosen here; the next draw sets them.
void CDirectX::SetBlendFlags(int32_t materialFlags) {
  const auto flags = static_cast<uint32_t>(materialFlags);
  if ((flags & kMaterialAdditiveBlend) && (flags & kMaterialAlphaBlend))
    DriverLog(0, "Both G3D_ADDITIVEBLEND and G3D_ALPHABLEND are set in material.\n");
  m_blendFlags = materialFlags;
  m_chosenRasterizer = m_settings.scissorMode + ((flags & kMaterialCullFront) ? 1 : 0);
  const bool noDepthWrite = m_settings.targetMode == 2 || (flags & kMaterialNoDepthWrite);
  m_chosenDepthStencil = (noDepthWrite ? 2 : 0) + ((flags & kMaterialNoDepthTest) ? 1 : 0);
  if (!(flags & kMaterialBlend))
    m_chosenBlend = 0;
  else if (flags & kMaterialAdditiveBlend)
    m_chosenBlend = 1;
  else if (flags & kMaterialAlphaBlend)
    m_chosenBlend = 2;
  else if (flags & kMaterialPremultipliedBlend)
    m_chosenBlend = 3;
  else if (flags & kMaterialOneOneBlend)
    m_chosenBlend = 4;
  else
    m_chosenBlend = 0;
}

}  // namespace rastermill
