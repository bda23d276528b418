/*
 * Keeps one four-vertex quad and its material in step with a window, so that drawing only has to
 * submit them. Calls that change the position, size, texture rectangle or orientation recompute
 * the vertices through UpdateQuad, which also remembers whether anything survived the clip. Image
 * strings, colours and blend flags go into the material that the quad points at and show at the
 * next Draw. Code that writes x, clip, texRect or orientation directly has to call UpdateQuad
 * itself.
 */
#include "gk/widgets/gkicon.h"
#include "gk/widgets/propertyvalue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gk/supervisor/filledrect.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

namespace {

using widgetprop::ReadFloat;
using widgetprop::ReadInt;


// A colour number of an image string: the driver keeps only the low eight
// bits of a colour channel, so 300 would draw as 44.
float ColourChannel(int n) { return static_cast<float>(std::clamp(n, 0, 255)) / 255.0f; }

}  // namespace

bool WindowOutsideClip(const GKWnd& w) {
  const float* c = w.clip;
  if (w.ClipIsEmpty()) return true;
  // Touching edges count as outside: with a clip from 0 to 100 across, a window at x = 100 or one
  // ending at x = 0 is left out.
  return w.x >= c[2] || w.x + w.width <= c[0] || w.y >= c[3] || w.y + w.height <= c[1];
}

GKIcon::GKIcon(const char* image, CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_ICON, WNDFLAG_SHOWN) {
  for (float& c : material.diffuse) c = 1.0f;
  material.flags = kMaterialFlags2D;
  // The quad holds pointers to this icon's own arrays and material, so a copied icon would still
  // point into the first one.
  quad.type = kPrimTriangleStrip | kPrimScreenSpace;
  quad.count = 4;
  quad.positions = positions;
  quad.texcoords = texcoords;
  quad.material = &material;
  width = height = 32;
  UpdateClipRect();
  if (image && *image) {
    // A name the constructor gets is loaded as it stands; colour strings
    // work as in SetImage.
    if (image[0] == 'c')
      SetImage(image, kConstructorLoadFlags & ~0x100);
    else {
      SuperTexture* texture = LoadCachedTexture(image, kConstructorLoadFlags);
      SetTexture(texture);
      // SetTexture has taken its own reference by now, so the one that came with the load can go.
      ReleaseCachedTexture(texture);
    }
  }
  UpdateQuad();
}

GKIcon::~GKIcon() { SetTexture(nullptr); }

void GKIcon::SetImage(const char* image, int32_t flags) {
  SuperTexture* texture = nullptr;
  if (image && *image && image[0] != 'c') {
    texture = LoadCachedTexture(image, flags | 0x500);
  } else if (image && image[0] == 'c') {
    int r = 0, g = 0, b = 0;
    // The count of numbers read chooses the meaning: "c255,0,128" gives 3 and sets red 1, green 0
    // and blue about 0.5; "c1" gives 1; "cloud.png" gives 0 and is loaded as a texture. The first
    // two leave texture null, so the former picture is dropped.
    const int n = std::sscanf(image + 1, "%d,%d,%d", &r, &g, &b);
    if (n == 3) {
      material.diffuse[0] = ColourChannel(r);
      material.diffuse[1] = ColourChannel(g);
      material.diffuse[2] = ColourChannel(b);
    } else if (n == 1) {
      driverOption26Off = r;
    } else {
      texture = LoadCachedTexture(image, flags | 0x100);
    }
  }
  SetTexture(texture);
  ReleaseCachedTexture(texture);
}

void GKIcon::SetTexture(SuperTexture* texture) { HoldTexture(material.textures[kTextureBase], texture); }

void GKIcon::UpdateQuad() {
  m_quadVisible = ClipOrientedQuad(positions, texcoords, x, y, x + width, y + height, texRect[0], texRect[1],
                                   texRect[2], texRect[3], clip, orientation);
}

void GKIcon::SetTextureRect(float u0, float v0, float u1, float v1) {
  texRect[0] = u0, texRect[1] = v0, texRect[2] = u1, texRect[3] = v1;
  UpdateQuad();
}

void GKIcon::SetColor(float r, float g, float b, float a) {
  material.diffuse[0] = r, material.diffuse[1] = g, material.diffuse[2] = b, material.diffuse[3] = a;
}

bool GKIcon::OutsideClip() const { return WindowOutsideClip(*this); }

void GKIcon::Draw(GKGL* gl) {
  if (!gl && g_supervisor) gl = g_supervisor->CurrentGKGL();
  if (!gl || OutsideClip()) return;
  const bool optionOff = driverOption26Off != 0;
  // The present value is read before the option is switched off and goes back after the children,
  // which are therefore drawn with it off too.
  const int32_t option = optionOff ? gl->GetOption(kDriverOption) : 0;
  if (optionOff) gl->SetOption(kDriverOption, 0);
  // Alpha 0 hides the quad only under plain blending: without blending it does not thin the
  // colour, and premultiplied colour still adds to the picture. The children are drawn in either
  // case.
  const bool clear = material.diffuse[3] == 0 && (material.flags & kMaterialBlend) &&
                     !(material.flags & kMaterialPremultipliedBlend);
  // A texture that cannot be had (a render target that lost its driver
  // texture), or one the driver refused, shows nothing rather than a blank
  // rectangle; the picture is named in the log once.
  if (m_quadVisible && !clear && PictureTextureUsable(gl, Texture())) {
    material.LoadTextures();
    gl->SetMaterial(&material);
    gl->DrawPrimitive(&quad, 1);
    // The driver must not keep a material that goes with the icon.
    gl->SetMaterial(nullptr);
  }
  DrawChildren(gl);
  if (optionOff) gl->SetOption(kDriverOption, option);
}

void GKIcon::UpdateLayout() {
  GKWnd::UpdateLayout();
  UpdateQuad();
}

void GKIcon::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  UpdateQuad();
}

void GKIcon::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  UpdateQuad();
}

void GKIcon::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE: {
      // Only the low seven bits count, so 0x81 and 1 are the same orientation.
      const int32_t o = ReadInt(value) & 0x7F;
      if (o != orientation) {
        orientation = o;
        UpdateQuad();
      }
      return;
    }
    case WNDPROP_FGCOLOR:
    case WNDPROP_BGCOLOR:
      std::memcpy(material.diffuse, value, sizeof material.diffuse);
      return;
    case WNDPROP_IMAGE:
      SetImage(*static_cast<const char* const*>(value), kPropertyLoadFlags);
      return;
    case WNDPROP_BLENDMODE:
      // The 2-D bits are added to whatever is asked for, so GetProperty can read back more than
      // was set.
      material.flags = static_cast<uint32_t>(ReadInt(value)) | kMaterialFlags2D;
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKIcon::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
      std::memcpy(out, &orientation, sizeof orientation);
      return WNDPROPTYPE_INT;
    case WNDPROP_FGCOLOR:
    case WNDPROP_BGCOLOR: {
      // The out argument holds the address of the caller's buffer, not the buffer itself; a null
      // buffer gets no colour but the type is still answered.
      float* block = *static_cast<float**>(out);
      if (block) std::memcpy(block, material.diffuse, sizeof material.diffuse);
      return WNDPROPTYPE_BLOCK;
    }
    case WNDPROP_IMAGE: {
      const char* name = Texture() && Texture()->name ? Texture()->name : "";
      std::memcpy(out, &name, sizeof name);
      return WNDPROPTYPE_STRING;
    }
    case WNDPROP_BLENDMODE: {
      const auto f = static_cast<int32_t>(material.flags);
      std::memcpy(out, &f, sizeof f);
      return WNDPROPTYPE_INT;
    }
    default:
      return GKWnd::GetProperty(property, out);
  }
}
