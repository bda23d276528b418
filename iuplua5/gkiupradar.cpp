/*
 * Draws the radar in the way its mode asks for: the icon with blips over it, the arrow, or the
 * lead-off indicator. For blips, Draw sorts the HUD's list into the per-type arrays of
 * g_radar_blip_types and then issues one primitive for each type that received some, using this
 * widget's own materials and sizes. The arrow borrows the icon's quad, so SetMode has to rebuild
 * it when another mode takes over. Cached textures are exchanged and released through SwapTexture.
 */
#include "iuplua5/gkiupradar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gk/supervisor/supervisor.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"
#include "iuplua5/radarblips.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Displays higher than this get the big arrow.
constexpr float kBigArrowHeight = 1200;

// The default look of one blip type; no texture: no material.
struct BlipLook {
  const char* texture;
  float size;
  float rgba[4];
};

constexpr char kTargetBlip[] = "images/hud_radar_targetblip.gtx";
constexpr char kBlip[] = "images/hud_radar_blip.gtx";
constexpr char kStation[] = "images/hud_radar_station.gtx";
constexpr char kFlag[] = "images/hud_radar_flag.gtx";
constexpr char kWormhole[] = "images/hud_radar_wormhole.png";
constexpr float kSmall = 4.266667f, kMedium = 6.826667f, kLarge = 12.8f;

// Indexed by blip type, so the order of the rows matters. A row without texture leaves its type
// without material, and such a type is never drawn.
const BlipLook kLooks[GKiupRadar::kTypes] = {
    {kTargetBlip, 17.066667f, {1, 0, 0, 1}},  // 0, the target
    {kTargetBlip, 17.066667f, {1, 0, 0, 1}},  //
    {kBlip, kSmall, {0, 0, 1, 1}},            // 2
    {kBlip, kSmall, {1, 0, 0, 1}},            //
    {kBlip, kMedium, {0, 1, 0, 1}},           // 4
    {kBlip, kMedium, {1, 0, 0, 1}},           //
    {kBlip, kSmall, {1, 1, 0, 1}},            // 6
    {kBlip, kMedium, {0, 1, 1, 1}},           //
    {kBlip, kMedium, {1, 1, 1, 1}},           // 8
    {kBlip, kSmall, {0.6f, 0.6f, 0.6f, 1}},   //
    {kBlip, kSmall, {1, 0, 1, 1}},            // 10
    {kStation, kLarge, {1, 1, 1, 1}},         //
    {kFlag, kMedium, {0, 1, 0, 1}},           // 12
    {kFlag, kMedium, {0, 1, 0, 1}},           //
    {nullptr, 0, {}},                         // 14 to 20: nav points, none
    {nullptr, 0, {}},
    {nullptr, 0, {}},
    {nullptr, 0, {}},
    {nullptr, 0, {}},
    {nullptr, 0, {}},
    {nullptr, 0, {}},
    {kWormhole, kLarge, {1, 1, 1, 1}},  // 21
    {kBlip, kMedium, {1, 0, 0, 1}},     // 22
    {kBlip, kMedium, {1, 0, 0, 1}},     //
};

// The slot takes the new texture before the old one is released, so it never points at a released
// texture. Null just empties the slot.
void SwapTexture(SuperTexture*& slot, SuperTexture* texture) {
  SuperTexture* old = slot;
  slot = texture;
  if (old) ReleaseCachedTexture(old);
}

// The target's world position (its scene object's), else the destination
// while it was found; false when there is neither.
bool ArrowPoint(const RadarHUD& hud, Float3& out) {
  if (Object* target = hud.m_target != 0 ? FindObject(hud.m_target) : nullptr) {
    out = target->position;
    GK3DObject* node = nullptr;
    // The object's own position stands unless the command yields a scene node, whose world
    // position then replaces it.
    if (target->Do(kCmdGetSceneNode, &node) && node) node->GetWorldTransform(&out, nullptr);
    return true;
  }
  if (!hud.m_destinationFound) return false;
  out = hud.m_destinationPosition;
  return true;
}

}  // namespace

bool RadarBlipPosition(int32_t mode, const Float3& blip, float cx, float cy, float w, float h, float out[2]) {
  float bx = blip.x, by = blip.y;
  switch (mode) {
    case GKiupRadar::kFront:
      // Zero depth counts as ahead, so front and back never show the same blip. Negating the
      // comparisons makes both views leave out a NaN depth as well.
      if (!(blip.z >= 0)) return false;
      break;
    case GKiupRadar::kBack:
      if (!(blip.z < 0)) return false;
      break;
    case GKiupRadar::kWrapAround: {
      // The distance from the centre is the angle from ahead. A blip on the
      // axis has no direction of its own: ahead it stays at the centre,
      // straight behind it goes to the rim as every blip behind does, below
      // the centre.
      float length = std::sqrt(bx * bx + by * by);
      // Rounding can carry a unit vector's z slightly past 1 or -1, where acos would return NaN.
      const float z = blip.z < -1 ? -1 : blip.z > 1 ? 1 : blip.z;
      if (!(length > 0) && z < 0) {
        by = -1;
        length = 1;
      }
      // The angle becomes 0 straight ahead and 1 straight behind, and dividing by length makes the
      // direction a unit one. For {1, 0, 0} the scale is 0.5, which puts the blip 0.5 * 0.425 *
      // 200 = 42.5 to the right of the centre on a radar 200 wide.
      const float scale = length > 0 ? std::acos(z) / kPi / length : 0;
      bx *= scale;
      by *= scale;
      break;
    }
    default:
      // Any other mode, k3D included, places no blips, so Draw shows just the background there.
      return false;
  }
  out[0] = cx + bx * GKiupRadar::kSpread * w;
  // Screen y grows downwards while the blip's y points up, hence the minus.
  out[1] = cy - by * GKiupRadar::kSpread * h;
  return true;
}

GKiupRadar::GKiupRadar(RadarLink* link) : m_link(link) {
  m_blips.type = kPrimScreenSpace | kPrimSprites;
  for (int32_t t = 0; t < kTypes; ++t) {
    const BlipLook& look = kLooks[t];
    m_blipSizes[t] = look.size;
    // The null material left here is what the colour and texture setters and DrawBlips test to
    // skip the type.
    if (!look.texture) continue;
    auto material = std::make_unique<SuperMaterial>();
    material->flags = kBlipMaterialFlags;
    std::memcpy(material->diffuse, look.rgba, sizeof look.rgba);
    material->textures[kTextureBase] = LoadCachedTexture(look.texture, kBlipTextureFlags);
    m_blipMaterials[t] = std::move(material);
  }
  // The height stays 0 when there is no supervisor or no current GKGL, which selects the small
  // arrow; a height of exactly 1200 does too.
  float width = 0, height = 0;
  if (g_supervisor)
    if (GKGL* gl = g_supervisor->CurrentGKGL()) gl->GetRenderSize(&width, &height);
  arrowSize = height > kBigArrowHeight ? 48.0f : 24.0f;
}

GKiupRadar::~GKiupRadar() {
  for (auto& material : m_blipMaterials)
    if (material) SwapTexture(material->textures[kTextureBase], nullptr);
  SwapTexture(m_overTexture, nullptr);
  // The primitive points into the shared blip arrays while drawing only.
  m_blips.positions = nullptr;
  m_blips.colours = nullptr;
}

SuperMaterial* GKiupRadar::BlipMaterial(int32_t type) const {
  return type >= 0 && type < kTypes ? m_blipMaterials[type].get() : nullptr;
}

void GKiupRadar::SetMode(int32_t mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  quad.count = 4;
  // The arrow overwrites the quad each time it draws.
  if (mode != kArrow) UpdateQuad();
}

void GKiupRadar::SetBlipColour(int32_t type, const char* value) {
  SuperMaterial* material = BlipMaterial(type);
  int rgba[4] = {0, 0, 0, 255};
  // Counts the numbers read: "255 128 0" gives 3 and keeps the preset alpha of 255, so the colour
  // becomes 1, 0.502, 0, 1. Null or unreadable text changes nothing.
  const int read = value ? std::sscanf(value, "%d %d %d %d", &rgba[0], &rgba[1], &rgba[2], &rgba[3]) : 0;
  if (!material || (read != 3 && read != 4)) return;
  for (int i = 0; i < 4; ++i) material->diffuse[i] = static_cast<float>(rgba[i]) / 255.0f;
}

void GKiupRadar::SetBlipSize(int32_t type, float size) {
  if (type >= 0 && type < kTypes) m_blipSizes[type] = size;
}

void GKiupRadar::SetBlipTexture(int32_t type, const char* name) {
  // The material is checked before loading, so no texture is fetched for a type that has no slot
  // to hold it.
  if (SuperMaterial* material = BlipMaterial(type))
    SwapTexture(material->textures[kTextureBase], LoadCachedTexture(name, kBlipTextureFlags));
}

void GKiupRadar::SetOverTexture(const char* name) {
  SwapTexture(m_overTexture, LoadCachedTexture(name, kBlipTextureFlags));
}

bool GKiupRadar::ArrowCorners(float a, float b, float out[12]) const {
  const float length = std::sqrt(a * a + b * b);
  if (!(length > 0)) return false;
  a /= length;
  b /= length;
  const float cx = x + width / 2, cy = y + height / 2, w = width, s = arrowSize;
  // (-b, a) is the direction turned by a right angle, which sets the two base corners to either
  // side. With the centre at (50, 50), width 100, arrow size 24 and direction (1, 0), the tip is
  // (150, 50), the base (126, 74) and (126, 26), and the back (102, 50).
  const float corners[4][2] = {
      {cx + w * a, cy + w * b},
      {cx + (w - s) * a - s * b, cy + (w - s) * b + s * a},
      {cx + (w - s) * a + s * b, cy + (w - s) * b - s * a},
      {cx + (w - 2 * s) * a, cy + (w - 2 * s) * b},
  };
  for (int i = 0; i < 4; ++i) {
    out[3 * i] = corners[i][0];
    out[3 * i + 1] = corners[i][1];
    out[3 * i + 2] = 0;
  }
  return true;
}

void GKiupRadar::Draw(GKGL* gl) {
  if (!gl && g_supervisor) gl = g_supervisor->CurrentGKGL();
  if (!gl) return;
  switch (m_mode) {
    case kArrow:
      if (g_radar_hud) DrawArrow(gl, *g_radar_hud);
      return;
    case kLeadOff:
      if (g_radar_hud) DrawLeadOff(gl, *g_radar_hud);
      return;
    default:
      GKIcon::Draw(gl);
      DrawBlips(gl);
  }
}

void GKiupRadar::DrawBlips(GKGL* gl) {
  RadarBlipTable* table = g_radar_blip_types;
  if (!table) return;
  // The arrays are shared, so the counts left by the previous drawing are cleared first, also for
  // types this widget does not know.
  for (int32_t t = 0; t < table->count; ++t) table->types[t].count = 0;
  const float cx = x + width / 2, cy = y + height / 2;
  const RadarHUD* hud = g_radar_hud;
  // Bounded by the capacity as well as the count, so a count that is too large cannot read past
  // the array. Without a HUD no blips are gathered.
  for (int32_t i = 0; hud && i < hud->m_blipCount && i < hud->BlipCapacity(); ++i) {
    const RadarBlip& blip = hud->Blips()[i];
    // The type indexes both this widget's arrays and the shared table, so it must lie within both.
    if (blip.type < 0 || blip.type >= kTypes || blip.type >= table->count) continue;
    RadarBlipType& type = table->types[blip.type];
    // Types without material have nothing to draw with.
    SuperMaterial* material = m_blipMaterials[blip.type].get();
    if (!type.visible || !material) continue;
    float at[2];
    if (!RadarBlipPosition(m_mode, Float3{blip.x, blip.y, blip.z}, cx, cy, width, height, at)) continue;
    const float position[3] = {at[0], at[1], blip.z};
    // The colour comes from the type's material but the alpha from the blip, so the material's own
    // alpha does not reach the vertex colours.
    const float colour[4] = {material->diffuse[0], material->diffuse[1], material->diffuse[2], blip.alpha};
    AppendRadarBlip(type, position, colour);
  }
  for (int32_t t = 0; t < kTypes && t < table->count; ++t) {
    RadarBlipType& type = table->types[t];
    if (type.count == 0 || !m_blipMaterials[t]) continue;
    m_blips.count = type.count;
    m_blips.positions = type.vertices;
    m_blips.colours = type.colours;
    m_blips.spriteSize = m_blipSizes[t] * blipScale;
    m_blips.material = m_blipMaterials[t].get();
    m_blips.material->LoadTextures();
    gl->SetMaterial(m_blips.material);
    gl->DrawPrimitive(&m_blips, 1);
  }
  gl->SetMaterial(nullptr);
  m_blips.positions = nullptr;
  m_blips.colours = nullptr;
  m_blips.count = 0;
}

void GKiupRadar::DrawArrow(GKGL* gl, const RadarHUD& hud) {
  static const float kCorners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  // One pair per corner in the order ArrowCorners writes them, so the tip shows the picture's (0,
  // 0) corner and the back its (1, 1) corner.
  std::memcpy(texcoords, kCorners, sizeof kCorners);
  Float3 point;
  if (!ArrowPoint(hud, point)) return;
  const Float3 v = point - hud.m_viewPosition;
  const float length = std::sqrt(Dot(v, v));
  if (!(length > 0)) return;
  // Row 2 of the orientation is the forward axis, so this is the cosine of the angle off it: a
  // target 10 degrees away (0.985) hides the arrow, one at 20 degrees (0.940) shows it.
  if (Dot(v, MatrixRow(hud.m_viewOrientation, 2)) / length >= kArrowHideCosine) return;
  // Rows 0 and 1 give the sideways and upward parts, the latter negated for the screen. A target
  // exactly behind has neither, so ArrowCorners fails and no arrow is drawn.
  if (!ArrowCorners(Dot(v, MatrixRow(hud.m_viewOrientation, 0)), -Dot(v, MatrixRow(hud.m_viewOrientation, 1)),
                    positions))
    return;
  quad.count = 4;
  material.LoadTextures();
  gl->SetMaterial(&material);
  gl->DrawPrimitive(&quad, 1);
  gl->SetMaterial(nullptr);
}
