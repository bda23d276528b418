/*
 * Turns one or two values into cut nine-slice meshes and draws them with a material per part.
 * Setters that change an image or the rectangle only raise needsLayout, and the next Draw rebuilds
 * the meshes through Layout before using them. Colours, flags and textures live in the materials,
 * which Draw passes along with the meshes, so a colour or blend change needs no new layout.
 */
#include "gk/widgets/gkprogressbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

GKProgressbar::GKProgressbar() : GKWnd(nullptr, nullptr, WNDKIND_SEGMENTED, WNDFLAG_SHOWN) {}

GKProgressbar::~GKProgressbar() {
  for (int i = 0; i < kParts; ++i) SetPartTexture(i, nullptr);
}

void GKProgressbar::SetImage(int part, const char* name) {
  if (part < 0 || part >= kParts) return;
  SuperTexture* texture = LoadCachedTexture(name, kImageFlags);
  SetPartTexture(part, texture);
  // The part has its own reference by now, so the one from loading can go; releasing it first
  // could free the texture before the part holds it.
  ReleaseCachedTexture(texture);
  needsLayout = 1;
}

void GKProgressbar::SetFillImage(const char* name) {
  SetImage(2, name);
  SetImage(3, name);
}

void GKProgressbar::SetPartTexture(int part, SuperTexture* texture) {
  if (part < 0 || part >= kParts) return;
  HoldTexture(m_parts[part].textures[kTextureBase], texture);
}

SuperTexture* GKProgressbar::PartTexture(int part) const {
  return part >= 0 && part < kParts ? m_parts[part].textures[kTextureBase] : nullptr;
}

float GKProgressbar::Fraction(float v) const {
  const float f = (v - minimum) * rangeFactor;
  // Clamping would let a NaN through, since its comparisons are all false, and it would spread
  // into the mesh coordinates.
  if (std::isnan(f)) return 0;
  return std::clamp(f, 0.0f, 1.0f);
}

void GKProgressbar::Layout() {
  needsLayout = 0;
  const float f1 = Fraction(value);
  float lo = f1, hi = f1;
  if (rangeMode) {
    const float f2 = Fraction(value2);
    lo = std::min(f1, f2);
    hi = std::max(f1, f2);
  }
  const float scale = segmented ? (vertical ? width : height) : 0.0f;
  // Each mesh is the whole bar cut to its part, so the image is cut, not
  // squeezed; the sub-rectangles span the full thickness.
  const auto build = [&](int mesh, float from, float to) {
    float sub[4];
    if (vertical) {
      sub[0] = x, sub[2] = x + width;
      // y grows downwards, so a vertical bar fills from the bottom: with y 0, height 100 and a
      // part from 0 to 0.25, the cut runs from 75 to 100.
      sub[1] = y + height - height * to, sub[3] = y + height - height * from;
    } else {
      sub[1] = y, sub[3] = y + height;
      sub[0] = x + width * from, sub[2] = x + width * to;
    }
    // An empty part leaves a mesh without area: it draws nothing.
    BuildNineSlice(x, y, width, height, sub, scale, scale, texRect, slices, 0, m_meshes[mesh]);
  };
  // With fractions 0.7 and 0.3 in range mode, the fill is 0 to 0.3, the band 0.3 to 0.7 and the
  // remainder 0.7 to 1. Without it lo equals hi, and fill and remainder meet there.
  build(1, 0, lo);
  if (rangeMode) build(2, lo, hi);
  build(0, hi, 1);
}

void GKProgressbar::Draw(GKGL* gl) {
  if (!gl) return;
  if (needsLayout) Layout();
  m_meshes[0].Draw(gl, &m_parts[0]);
  m_meshes[1].Draw(gl, &m_parts[1]);
  if (rangeMode) m_meshes[2].Draw(gl, &m_parts[value > value2 ? 2 : 3]);
  // The driver must not keep a material that goes with the bar.
  gl->SetMaterial(nullptr);
}

void GKProgressbar::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  needsLayout = 1;
}

void GKProgressbar::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  needsLayout = 1;
}

void GKProgressbar::SetProperty(int32_t property, const void* data) {
  if (!data) return;
  switch (property) {
    case WNDPROP_STYLE:
      return;
    case WNDPROP_BGCOLOR:
      for (int i = 0; i < kParts; ++i) {
        if (selectedPart < 0 || selectedPart == i) std::memcpy(m_parts[i].diffuse, data, sizeof m_parts[i].diffuse);
      }
      return;
    case WNDPROP_BLENDMODE: {
      uint32_t flags = 0;
      std::memcpy(&flags, data, sizeof flags);
      if (selectedPart < 0) {
        for (SuperMaterial& part : m_parts) part.flags = flags;
      } else if (selectedPart < kParts) {
        m_parts[selectedPart].flags = flags | 0xC;
      }
      return;
    }
    default:
      GKWnd::SetProperty(property, data);
  }
}
