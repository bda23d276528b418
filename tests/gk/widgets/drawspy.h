#pragma once
// A recording driver that also hands each primitive to a test while it is
// drawn, so the test sees which material drew what, in order.
#include <functional>

#include "include/gkprimitive.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace widgettest {

class DrawSpy : public kestest::RecordingGKGL {
 public:
  void DrawPrimitive(GKPrimitive* primitive, int32_t instances) override {
    RecordingGKGL::DrawPrimitive(primitive, instances);
    if (onDraw) onDraw(primitive);
  }
  std::function<void(const GKPrimitive*)> onDraw;
};

}  // namespace widgettest
