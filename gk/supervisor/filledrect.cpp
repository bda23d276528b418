#include "gk/supervisor/filledrect.h"

#include <set>
#include <string>

#include "gk/gamelog.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

void ReportUnshownPicture(const char* name) {
  if (!name || !*name) return;
  static auto* reported = new std::set<std::string>();
  if (!reported->insert(name).second) return;
  LogPrintf(g_game_log, "Picture \"%s\" is not shown: it cannot be read, or the graphics driver refused it\n", name);
}

bool PictureTextureUsable(GKGL* gl, SuperTexture* texture) {
  if (!texture) return true;
  const auto* proxy = dynamic_cast<const GKGL_Proxy*>(gl);
  if (texture->GetHandle() && !(proxy && proxy->TextureRefused(texture->handle))) return true;
  ReportUnshownPicture(texture->name);
  return false;
}

void DrawScreenRect(GKGL* gl, const ScreenRect& rect) {
  if (!gl && g_supervisor) gl = g_supervisor->CurrentGKGL();
  const float* rgba = rect.rgba;
  if (!gl || !rgba || !(rect.width > 0) || !(rect.height > 0)) return;
  if (rgba[3] == 0 && (rect.flags & kMaterialBlend) && !(rect.flags & kMaterialPremultipliedBlend)) return;
  // A texture that cannot be loaded (or a render target that lost its
  // driver texture), or one the driver behind the recording proxy refused,
  // shows nothing rather than a blank rectangle.
  if (!PictureTextureUsable(gl, rect.texture)) return;
  SuperMaterial material;
  for (int i = 0; i < 4; ++i) material.diffuse[i] = rgba[i];
  material.flags = rect.flags;
  // Only for this draw: the material takes no reference of its own.
  material.textures[kTextureBase] = rect.texture;
  const float x = rect.x, y = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  const float whole[4] = {0, 0, 1, 1};
  const float* t = rect.textureRect ? rect.textureRect : whole;
  // Strip order: top-left, top-right, bottom-left, bottom-right.
  float positions[12] = {x, y, 0, x1, y, 0, x, y1, 0, x1, y1, 0};
  float texcoords[8] = {t[0], t[1], t[2], t[1], t[0], t[3], t[2], t[3]};
  float colours[16];
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 4; ++i) colours[4 * v + i] = rgba[i];
  GKPrimitive primitive;
  primitive.material = &material;
  primitive.type = kPrimTriangleStrip | kPrimScreenSpace;
  primitive.count = 4;
  primitive.positions = positions;
  primitive.colours = colours;
  primitive.texcoords = texcoords;
  gl->SetMaterial(&material);
  gl->DrawPrimitive(&primitive, 1);
  // The material dies here: the driver must not keep pointing at it.
  gl->SetMaterial(nullptr);
}

void DrawFilledRect(GKGL* gl, float x, float y, float width, float height, const float* rgba) {
  if (!rgba) return;
  ScreenRect rect;
  rect.x = x;
  rect.y = y;
  rect.width = width;
  rect.height = height;
  rect.rgba = rgba;
  // Opaque colours draw over what is there; a translucent one blends.
  rect.flags =
      kMaterialNoDepthWrite | kMaterialNoDepthTest | (rgba[3] < 1.0f ? kMaterialBlend | kMaterialAlphaBlend : 0);
  DrawScreenRect(gl, rect);
}
