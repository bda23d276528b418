// Materials and immediate-mode primitives. Until the draw path is built the
// material flags are only kept and nothing is drawn.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

int32_t CDirectX::SetMaterial(SuperMaterial* material) { return material ? 0 : -1; }
void CDirectX::SetBlendFlags(int32_t materialFlags) { m_blendFlags = materialFlags; }
void CDirectX::DrawPrimitive(GKPrimitive*, int32_t) {}
void CDirectX::LoadMaterialPrograms() {}

}  // namespace rastermill
