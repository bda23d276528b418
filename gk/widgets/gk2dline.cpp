#include "gk/widgets/gk2dline.h"

#include <cmath>
#include <cstring>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/propertyvalue.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

namespace {

// One end of the segment while it is cut.
struct End {
  float x, y, v;
};

// The segment p0-p1 cut to the edge: `coord` picks x (0) or y (1), `outside`
// tells whether a value lies beyond the edge. False when both ends lie
// beyond it.
template <class Outside>
bool CutAtEdge(End& p0, End& p1, int coord, float edge, Outside outside) {
  const float a0 = coord == 0 ? p0.x : p0.y, a1 = coord == 0 ? p1.x : p1.y;
  const bool out0 = outside(a0), out1 = outside(a1);
  if (out0 && out1) return false;
  if (!out0 && !out1) return true;
  const float t = (edge - a0) / (a1 - a0);
  if (t >= 0 && t <= 1) {
    const End cut{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), p0.v + t * (p1.v - p0.v)};
    (out0 ? p0 : p1) = cut;
  }
  return true;
}

}  // namespace

GK2DLine::GK2DLine(bool textured, CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_2DLINE, WNDFLAG_SHOWN), m_textured(textured ? 1 : 0) {
  for (float& c : m_material.diffuse) c = 1.0f;
  m_material.flags = GKIcon::kMaterialFlags2D;
  m_primitive.positions = m_positions;
  m_primitive.material = &m_material;
  if (textured) {
    m_primitive.type = kPrimTriangleStrip | kPrimScreenSpace;
    m_primitive.count = 4;
    m_primitive.texcoords = m_texcoords;
  } else {
    m_primitive.type = kPrimLineList | kPrimScreenSpace;
    m_primitive.count = 2;
  }
}

GK2DLine::~GK2DLine() {
  HoldTexture(m_material.textures[kTextureBase], nullptr);
  DisableUpdates();
  // The arrays are members: the record must not free them.
  m_primitive.positions = nullptr;
  m_primitive.texcoords = nullptr;
}

void GK2DLine::SetTexture(const char* name) {
  if (!m_textured) return;
  if (!name) {
    HoldTexture(m_material.textures[kTextureBase], nullptr);
    DisableUpdates();
    return;
  }
  SuperTexture* texture = LoadCachedTexture(name, kTextureFlags);
  HoldTexture(m_material.textures[kTextureBase], texture);
  ReleaseCachedTexture(texture);
  EnableUpdates();
}

void GK2DLine::WriteTexCoords() {
  const float s = m_vStart + textureScroll, e = m_vEnd + textureScroll;
  const float t[8] = {0, s, 1, s, 0, e, 1, e};
  std::memcpy(m_texcoords, t, sizeof t);
}

void GK2DLine::Layout() {
  if (!parent) return;
  m_vStart = 10 * textureRepeat;
  m_vEnd = 0;
  m_hidden = 1;
  // The last column and row of the parent stay free, so a line along its
  // right or bottom edge is still inside.
  const float left = parent->clip[0], top = parent->clip[1];
  const float right = parent->clip[2] - 1, bottom = parent->clip[3] - 1;
  if (left > right || top > bottom) return;
  End p0{x, y, m_vStart}, p1{x + width, y + height, m_vEnd};
  if (!CutAtEdge(p0, p1, 0, left, [&](float a) { return a < left; })) return;
  if (!CutAtEdge(p0, p1, 0, right, [&](float a) { return a > right; })) return;
  if (!CutAtEdge(p0, p1, 1, top, [&](float a) { return a < top; })) return;
  if (!CutAtEdge(p0, p1, 1, bottom, [&](float a) { return a > bottom; })) return;
  if (p0.x == p1.x && p0.y == p1.y) return;
  m_hidden = 0;
  m_vStart = p0.v;
  m_vEnd = p1.v;
  if (!m_textured) {
    const float v[6] = {std::floor(p0.x) + 0.5f, std::floor(p0.y) + 0.5f, 0,
                        std::floor(p1.x) + 0.5f, std::floor(p1.y) + 0.5f, 0};
    std::memcpy(m_positions, v, sizeof v);
    return;
  }
  // Across the whole line's direction, whatever the clip left of it.
  const float length = std::sqrt(width * width + height * height);
  const float ox = height / length * halfWidth, oy = -width / length * halfWidth;
  const float v[12] = {p0.x - ox, p0.y - oy, 0, p0.x + ox, p0.y + oy, 0,
                       p1.x - ox, p1.y - oy, 0, p1.x + ox, p1.y + oy, 0};
  std::memcpy(m_positions, v, sizeof v);
  WriteTexCoords();
}

void GK2DLine::Update(float dt) {
  textureScroll += dt;
  if (textureScroll > 1) textureScroll -= 1;
  WriteTexCoords();
}

void GK2DLine::Draw(GKGL* gl) {
  if (!gl || m_hidden) return;
  std::memcpy(m_material.diffuse, colour, sizeof colour);
  if (Texture()) m_material.LoadTextures();
  gl->SetMaterial(&m_material);
  gl->DrawPrimitive(&m_primitive, 1);
  // The driver must not keep a material that goes with the line.
  gl->SetMaterial(nullptr);
}

void GK2DLine::UpdateLayout() {
  GKWnd::UpdateLayout();
  Layout();
}

void GK2DLine::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  Layout();
}

void GK2DLine::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  Layout();
}

void GK2DLine::SetProperty(int32_t property, const void* value) {
  if (value && property == WNDPROP_BLENDMODE) {
    m_material.flags = static_cast<uint32_t>(widgetprop::ReadInt(value)) | GKIcon::kMaterialFlags2D;
    return;
  }
  GKWnd::SetProperty(property, value);
}
