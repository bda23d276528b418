// Textures, render targets and frame read-back. Until textures are built the
// driver makes none: creation answers null, the stages stay empty, and the
// render size is the back buffer's.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

GKGLTexture* CDirectX::CreateTexture(GImage*, int32_t) { return nullptr; }
void* CDirectX::SetRenderTarget(GKGLTexture*, int32_t) { return nullptr; }
int32_t CDirectX::UpdateTexture(GImage*, GKGLTexture*) { return 0; }
void CDirectX::FreeTexture(GKGLTexture*) {}
void CDirectX::FreeAllTextures() {}
void CDirectX::BindTexture(int32_t, GKGLTexture*) {}
void CDirectX::SetTextureFilter(GKGLTexture*, int32_t, int32_t) {}
void* CDirectX::LockFrame(int32_t*) { return nullptr; }
int32_t CDirectX::UnlockFrame() { return 1; }
void CDirectX::GetRenderSize(float* width, float* height) {
  if (width) *width = static_cast<float>(m_width);
  if (height) *height = static_cast<float>(m_height);
}

}  // namespace rastermill
