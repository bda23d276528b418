/*
 * Draws an image or a plain colour cut into nine cells, with the children on top. The mesh depends
 * on position, size, clip, style, slices and scales, so code that writes those public fields
 * directly has to call UpdateMesh afterwards. The colour sits in the material and needs no
 * rebuild. Sizes pass through SetSize, which keeps the window at least as large as its borders.
 */
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/propertyvalue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

namespace {

using widgetprop::ReadFloat;
using widgetprop::ReadInt;



}  // namespace

GKSegmentedIcon::GKSegmentedIcon(const char* image, CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_SEGMENTED, WNDFLAG_SHOWN) {
  for (float& c : material.diffuse) c = 1.0f;
  material.flags = GKIcon::kMaterialFlags2D;
  SetSize(32, 32);
  SetImage(image);
}

GKSegmentedIcon::~GKSegmentedIcon() { SetTexture(nullptr); }

void GKSegmentedIcon::SetImage(const char* image) {
  SuperTexture* texture = nullptr;
  int r = 0, g = 0, b = 0;
  // "c300,128,0" is clamped to 255, 128, 0 and gives 1, 0.502, 0 with alpha untouched. All three
  // numbers must parse: "corner" goes on as a texture name, and loading a texture leaves the
  // colour as it was.
  if (image && image[0] == 'c' && std::sscanf(image + 1, "%d,%d,%d", &r, &g, &b) == 3) {
    // As on the icon: the driver keeps only the low eight bits.
    material.diffuse[0] = static_cast<float>(std::clamp(r, 0, 255)) / 255.0f;
    material.diffuse[1] = static_cast<float>(std::clamp(g, 0, 255)) / 255.0f;
    material.diffuse[2] = static_cast<float>(std::clamp(b, 0, 255)) / 255.0f;
  } else {
    texture = LoadCachedTexture(image, kLoadFlags);
  }
  SetTexture(texture);
  ReleaseCachedTexture(texture);
}

void GKSegmentedIcon::SetTexture(SuperTexture* texture) { HoldTexture(material.textures[kTextureBase], texture); }

// The centre is dropped after the build, so a change of drawCentre shows at the next UpdateMesh; a
// plain mesh is left as built.
void GKSegmentedIcon::UpdateMesh() {
  BuildNineSlice(x, y, width, height, clip, scaleX, scaleY, texRect, slices, style, mesh);
  // The centre cell's two triangles come last.
  if (mesh.built && !mesh.plain)
    mesh.primitive.indexCount = drawCentre ? NineSliceMesh::kIndices : NineSliceMesh::kIndices - 6;
}

void GKSegmentedIcon::BorderSizes(float* across, float* down) const {
  // The slices are texture fractions and the scales turn them into pixels: slices 0.25 and 0.75
  // with scaleX 64 give 16 + 16 = 32. Styles 2 and 4 exchange the two sums, so there that 32
  // counts down the window.
  const float lr = (slices[0] - texRect[0]) * scaleX + (texRect[2] - slices[2]) * scaleX;
  const float tb = (slices[1] - texRect[1]) * scaleY + (texRect[3] - slices[3]) * scaleY;
  const bool swapped = style == 2 || style == 4;
  *across = swapped ? tb : lr;
  *down = swapped ? lr : tb;
}

void GKSegmentedIcon::Draw(GKGL* gl) {
  if (!gl || WindowOutsideClip(*this)) return;
  if (!(material.diffuse[3] == 0 && (material.flags & kMaterialBlend))) {
    mesh.Draw(gl, &material);
    // The driver must not keep a material that goes with the image.
    if (mesh.built) gl->SetMaterial(nullptr);
  }
  DrawChildren(gl);
}

void GKSegmentedIcon::UpdateLayout() {
  GKWnd::UpdateLayout();
  UpdateMesh();
}

void GKSegmentedIcon::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  UpdateMesh();
}

void GKSegmentedIcon::SetSize(float newWidth, float newHeight) {
  float across = 0, down = 0;
  // With borders of 32 in all, a width of 10 becomes 32, so the two sides do not overlap.
  BorderSizes(&across, &down);
  GKWnd::SetSize(std::max(newWidth, across), std::max(newHeight, down));
  UpdateMesh();
}

void GKSegmentedIcon::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE: {
      const int32_t s = ReadInt(value);
      if (s != style) {
        style = s;
        UpdateMesh();
      }
      return;
    }
    case WNDPROP_FGCOLOR:
    case WNDPROP_BGCOLOR:
      std::memcpy(material.diffuse, value, sizeof material.diffuse);
      return;
    case WNDPROP_IMAGE:
      SetImage(*static_cast<const char* const*>(value));
      return;
    case WNDPROP_SLICEWIDTH:
      scaleX = ReadFloat(value);
      // A larger scale can make the borders outgrow the window, and SetSize then raises it. A
      // smaller scale does not shrink it back.
      SetSize(width, height);
      return;
    case WNDPROP_SLICEHEIGHT:
      scaleY = ReadFloat(value);
      SetSize(width, height);
      return;
    case WNDPROP_SEGMENTED:
      // Only switching the slices off: the fractions are gone afterwards.
      if (ReadFloat(value) == 0) {
        slices[0] = slices[1] = 0;
        slices[2] = slices[3] = 1;
        scaleX = scaleY = 0;
        SetSize(width, height);
      }
      return;
    case WNDPROP_BLENDMODE:
      material.flags = static_cast<uint32_t>(ReadInt(value)) | GKIcon::kMaterialFlags2D;
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKSegmentedIcon::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
      std::memcpy(out, &style, sizeof style);
      return WNDPROPTYPE_INT;
    case WNDPROP_FGCOLOR:
    case WNDPROP_BGCOLOR: {
      // out points to the caller's own block pointer, and the colour is copied into that block; a
      // null block is skipped and the type still returned.
      float* block = *static_cast<float**>(out);
      if (block) std::memcpy(block, material.diffuse, sizeof material.diffuse);
      return WNDPROPTYPE_BLOCK;
    }
    case WNDPROP_IMAGE: {
      // The pointer leads into the texture's own name and may not outlast the next SetImage, so a
      // caller that keeps it must copy the text.
      const char* name = Texture() && Texture()->name ? Texture()->name : "";
      std::memcpy(out, &name, sizeof name);
      return WNDPROPTYPE_STRING;
    }
    case WNDPROP_SLICEWIDTH:
      std::memcpy(out, &scaleX, sizeof scaleX);
      return WNDPROPTYPE_FLOAT;
    case WNDPROP_SLICEHEIGHT:
      std::memcpy(out, &scaleY, sizeof scaleY);
      return WNDPROPTYPE_FLOAT;
    case WNDPROP_BLENDMODE: {
      const auto f = static_cast<int32_t>(material.flags);
      std::memcpy(out, &f, sizeof f);
      return WNDPROPTYPE_INT;
    }
    default:
      return GKWnd::GetProperty(property, out);
  }
}
