/*
 * Applies one of six fixed looks to a segmented icon: slices, image, border scale and margins are
 * copied from a table into the object. Property writes are decoded into a look and a variant and
 * passed to SetPanelStyle, which the constructor also uses for its starting look.
 */
#include "gk/widgets/gwindow.h"

#include <cstring>
#include <utility>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/propertyvalue.h"

namespace {

struct PanelLook {
  // Texture fractions of the centre cell; times the scale they give border pixels. For an image
  // spanning 0 to 1, 0.40625 at scale 64 makes a 26-pixel left border.
  float slices[4];
  const char* image;  // null: no image (the toolkit layer sets one)
  float scale;
  float margins[4];   // variant 0: left, top, right, bottom
};

// Look 0 also stands for every look without an entry of its own.
constexpr PanelLook kLooks[6] = {
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 92, 20, 76}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 36, 20, 76}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 36, 20, 20}},
    {{0.40625f, 0.40625f, 0.59375f, 0.59375f}, nullptr, 64, {18, 18, 18, 18}},
    {{0.5f, 0.375f, 0.8125f, 0.625f}, "images/station/hud_display.png", 64, {18, 12, 8, 8}},
    {{0.515625f, 0.375f, 0.609375f, 0.625f}, "images/station/hud_logpanel_display.tga", 64, {13, 7, 13, 3}},
};

}  // namespace

GWindow::GWindow(CmdTarget* owner, GKWnd* parent) : GKSegmentedIcon(nullptr, owner, parent) {
  material.flags = kInitialMaterialFlags;
  SetPanelStyle(0, 0, true);
}

void GWindow::SetPanelStyle(int32_t look, int32_t variant, bool withCentre) {
  const PanelLook& l = kLooks[look >= 0 && look < 6 ? look : 0];
  style = variant;
  drawCentre = withCentre;
  std::memcpy(slices, l.slices, sizeof slices);
  if (l.image)
    SetImage(l.image);
  else
    SetTexture(nullptr);
  scaleX = scaleY = l.scale;
  std::memcpy(margins, l.margins, sizeof margins);
  if (variant == 1) std::swap(margins[0], margins[2]);
  // Stores the look as given, even when the table fell back to look 0.
  panelStyle = (look << 4) | variant;
  SetSize(width, height);
}

void GWindow::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE: {
      // Only the low byte counts, so -1 becomes 255 and then 0. The value packs look and variant:
      // 7 gives look 3, variant 1.
      int32_t v = widgetprop::ReadInt(value) & 0xff;
      if (v > kLastStyleValue) v = 0;
      SetPanelStyle(v / 2, v % 2, true);
      return;
    }
    case WNDPROP_BLENDMODE:
      // The 2-D bits are always added, so a caller's blend mode cannot drop them.
      material.flags = static_cast<uint32_t>(widgetprop::ReadInt(value)) | GKIcon::kMaterialFlags2D;
      return;
    default:
      GKSegmentedIcon::SetProperty(property, value);
  }
}

int32_t GWindow::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
      // Reads back the packed form, not the number written: after writing 7 this gives 0x31, which
      // is 49.
      std::memcpy(out, &panelStyle, sizeof panelStyle);
      return WNDPROPTYPE_INT;
    default:
      return GKSegmentedIcon::GetProperty(property, out);
  }
}
