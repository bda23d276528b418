// Vertex, index and constant buffers. Until buffers are built the driver
// makes none and draws nothing from them.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

GKGLCB* CDirectX::CreateCB(int32_t, int32_t) { return nullptr; }
void CDirectX::FreeCB(GKGLCB*) {}
GKGLVB* CDirectX::CreateVB(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void CDirectX::FreeVB(GKGLVB*) {}
GKGLIB* CDirectX::CreateIB(int32_t, int32_t, int32_t) { return nullptr; }
void CDirectX::FreeIB(GKGLIB*) {}
void CDirectX::DrawVB(GKGLVB*, GKGLIB*, GKPrimitive*, int32_t) {}
void CDirectX::FreeAllBuffers() {}

}  // namespace rastermill
