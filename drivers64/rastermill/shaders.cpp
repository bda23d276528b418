// Shader effects. Until effects are built none can be made: creation answers
// null, so the built-in effects are reported missing, and binding does
// nothing.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

CDirectX::BuiltinBundle CDirectX::BuiltinEffectBundle(int) { return {nullptr, 0}; }

const char* CDirectX::GetShaderExtension() { return m_featureLevel >= D3D_FEATURE_LEVEL_10_0 ? ".hlsl11" : ".hlsl"; }
GKGLEffect* CDirectX::CreateVertexEffect(const void*, int32_t, int32_t) { return nullptr; }
GKGLEffect* CDirectX::CreatePixelEffect(const void*, int32_t) { return nullptr; }
void CDirectX::FreeEffect(GKGLEffect*) {}
void CDirectX::BindVertexEffect(GKGLEffect*) {}
void CDirectX::BindPixelEffect(GKGLEffect*) {}
void CDirectX::FreeEffectPair(GKGLEffect*) {}

}  // namespace rastermill
