#pragma once
// The toolkit's skinned panel: a nine-slice image in one of six looks, each
// with its image, border scale and the inner margins the toolkit layer
// places content by. The toolkit layer makes it under its current mapping
// parent window (CurrentMappingParent).
#include <cstdint>

#include "gk/widgets/gksegmentedicon.h"

class GWindow : public GKSegmentedIcon {
 public:
  static constexpr uint32_t kInitialMaterialFlags = 31;
  // Property 0 values above this count as 0.
  static constexpr int32_t kLastStyleValue = 11;

  GWindow(CmdTarget* owner, GKWnd* parent);

  // variant 1 mirrors the image left to right (and exchanges the left and
  // right margins); without centre only the border cells are drawn.
  void SetPanelStyle(int32_t look, int32_t variant, bool withCentre);

  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  int32_t panelStyle = 0;                 // (look << 4) | variant
  float margins[4] = {0, 0, 0, 0};        // left, top, right, bottom
};
