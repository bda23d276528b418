// Immediate-mode primitives. Stand-in until immediate drawing is built: the
// primitive handed over is only noted (tests read it), nothing is drawn.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

void CDirectX::DrawPrimitive(GKPrimitive* primitive, int32_t) {
  ++m_immediateRequests;
  m_lastImmediate = primitive;
}

}  // namespace rastermill
