#include "iuplua5/radarhud.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/inifile.h"
#include "gk/scene/gk3dobject.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/textureref.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "objects/object.h"

namespace {

constexpr int32_t kHudTextureFlags = static_cast<int32_t>(0xe8000110u);
constexpr int32_t kAdditiveBlend = 3;
constexpr int32_t kAimMaterialFlags = 15;
constexpr int32_t kMarkerVertices = 16;
// The arrows, innermost first.
constexpr const char* kArrowNames[3] = {"HUD_Desination_Arrow_3", "HUD_Desination_Arrow_2", "HUD_Desination_Arrow_1"};

// The skin folder of config.ini followed by the navigation-target image.
std::string NavTargetImagePath() {
  char skin[900] = {};
  if (GKIniFuncs* ini = TheIniFuncs()) {
    ini->GetString("Kessaran", "skin", "images/station/", skin, sizeof skin, "config.ini");
  } else {
    std::strcpy(skin, "images/station/");
  }
  return std::string(skin) + "hud_nav_target.png";
}

// The scene node of the player's ship; null (and a report, the first while
// it lasts) when the ship has none, null without a valid ship.
GK3DObject* ShipNode(Object*& ship, GKLogRepeats& missing) {
  ship = TheShellView().ControlledShipObject();
  GK3DObject* node = nullptr;
  if (!ship || !ship->IsValid() || (ship->Do(kCmdGetSceneNode, &node) && node)) {
    // Whatever the cause was, it has passed.
    missing.End(g_game_log);
    return node;
  }
  // A ship in the world always has its scene object; without one the
  // ship's own pose is the best there is.
  static constexpr const char* kExpression = "shipobj!=NULL";
  if (missing.First(kExpression, "radar: shipobj!=NULL")) GKAssertReport("radar", __LINE__, kExpression);
  return nullptr;
}

// The material's base texture becomes this one (its reference taken over);
// the former one is released.
void SwapBaseTexture(SuperMaterial& material, SuperTexture* texture) {
  SuperTexture* old = material.textures[kTextureBase];
  material.textures[kTextureBase] = texture;
  if (old) ReleaseCachedTexture(old);
}

}  // namespace

RadarHUD::RadarHUD() {
  // The aim icon: its own texture, white, blended with no depth.
  m_aimMaterial.textures[kTextureBase] = LoadCachedTexture("images/station/hud_aimdir.png", kHudTextureFlags);
  std::fill(std::begin(m_aimMaterial.diffuse), std::end(m_aimMaterial.diffuse), 1.0f);
  m_aimMaterial.flags = kAimMaterialFlags;

  // The target marker: 16 coloured vertices of a screen-space line list.
  m_marker.type = kPrimScreenSpace2 | kPrimLineList;
  m_marker.count = kMarkerVertices;
  m_marker.material = &m_selectionMaterial;
  m_marker.positions = m_markerPositions;
  m_marker.colours = m_markerColours;
  if (m_selectionMaterial.flags & kMaterialBlend) {
    m_sprite.m_translucentprims.push_back(&m_marker);
  } else {
    m_sprite.m_opaqueprims.push_back(&m_marker);
  }

  // The icon quad: right-top, right-bottom, left-top, left-bottom.
  m_quad.type = kPrimScreenSpace | kPrimTriangleStrip;
  m_quad.count = 4;
  m_quad.positions = m_quadPositions;
  m_quad.texcoords = m_quadTexcoords;

  m_navTargetIcon = MakeWindow<GKIcon>(NavTargetImagePath().c_str());
  m_navTargetIcon->SetSize(m_sizes.arrowIcon, m_sizes.arrowIcon);
  m_navTargetIcon->SetProperty(WNDPROP_BLENDMODE, &kAdditiveBlend);

  m_label = MakeWindow<CTextDraw>();
  m_label->snap = 0;
  m_label->alignment = CTextDraw::kAlignLeft;
  m_label->SetProperty(WNDPROP_FONTSIZE, &m_sizes.fontHeight);

  if (FXInfo* info = g_fxinfo) {
    for (int i = 0; i < 3; ++i) {
      if (g_fxfactory) m_arrows[i] = g_fxfactory->GetMaterial(info->FindDefinition(kArrowNames[i]));
    }
    // The first three entries of "navicons"; an empty or missing entry
    // leaves its icon empty.
    if (FXInfoList* list = info->FindList("navicons")) {
      for (int i = 0; i < kRadarNavIconCount && i < list->Count(); ++i) {
        const char* name = list->GetRow(i)->Word(0);
        if (name && g_fxfactory) m_navIcons[i] = g_fxfactory->CreateMaterial(info->FindDefinition(name), nullptr);
      }
    }
  }

  m_lockonContinuous = CreateSound("lockon_continuous");
  m_lockon = CreateSound("lockon");

  g_radar_hud = this;
}

RadarHUD::~RadarHUD() {
  for (SoundHandle* sound : {&m_lockon, &m_lockonContinuous}) {
    if (sound->Get() && sound->Get()->GetParam(kSoundState) != 0) SoundStop(*sound);
    sound->Release();
  }
  ReleaseAssets();
  m_noSceneNode.End(g_game_log);
  if (g_radar_hud == this) g_radar_hud = nullptr;
}

void RadarHUD::ReleaseAssets() {
  SwapBaseTexture(m_aimMaterial, nullptr);
  for (SuperTexture*& texture : m_selectionMaterial.textures) {
    if (texture) ReleaseCachedTexture(texture);
    texture = nullptr;
  }
  m_sprite.m_opaqueprims.clear();
  m_sprite.m_translucentprims.clear();
  // The nav icons' materials stay the effect factory's.
  m_label.reset();
  m_navTargetIcon.reset();
}

Float3 RadarHUD::ViewForward() const {
  const Matrix3& m = m_viewOrientation;
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

Float3 RadarHUD::GetShipPosition() const {
  Object* ship = nullptr;
  GK3DObject* node = ShipNode(ship, m_noSceneNode);
  if (!node) return ship && ship->IsValid() ? ship->position : m_viewPosition;
  Float3 position;
  node->GetWorldTransform(&position, nullptr);
  return position;
}

Matrix3 RadarHUD::GetShipOrientation() const {
  Object* ship = nullptr;
  GK3DObject* node = ShipNode(ship, m_noSceneNode);
  if (!node) return ship && ship->IsValid() ? ship->GetRotationMatrix() : m_viewOrientation;
  Quat orientation;
  node->GetWorldTransform(nullptr, &orientation);
  Matrix3 rows;
  QuatToMatrix3(rows, orientation);
  return rows;
}

void RadarHUD::SetViewpoint(const Float3& position, const Matrix3& orientation) {
  m_viewPosition = position;
  m_viewPosition = GetShipPosition();
  m_viewOrientation = orientation;
}

void RadarHUD::SetDestination(int32_t kind, const char* text) {
  m_destinationType = kind == 1 ? 21 : kind == 2 ? 12 : kind != 0 ? 13 : 0;
  std::snprintf(m_destinationText, sizeof m_destinationText, "%s", text ? text : "");
  m_arrowClock = 0.0f;
}

void RadarHUD::SetNavIcon(int32_t index, const char* texture) {
  if (index < 0 || index >= m_navIconCount || !m_navIcons[index]) return;
  SuperMaterial* material = m_navIcons[index]->GetSuperMaterial();
  if (!material) return;
  SuperTexture* loaded = LoadCachedTexture(texture, kHudTextureFlags);
  if (!loaded) return;
  SwapBaseTexture(*material, loaded);
}

void RadarHUD::SetNavpointFontHeight(float height) {
  m_sizes.fontHeight = height;
  if (m_label) {
    m_label->SetProperty(WNDPROP_FONTSIZE, &m_sizes.fontHeight);
    m_label->MarkForRebuild();
  }
}

void RadarHUD::SetDestinationArrowSize(float size) {
  m_sizes.arrowIcon = size;
  if (m_navTargetIcon) m_navTargetIcon->SetSize(size, size);
}

void RadarHUD::SetAimDirIcon(const char* texture) {
  SuperTexture* loaded = LoadCachedTexture(texture, kHudTextureFlags);
  if (loaded) SwapBaseTexture(m_aimMaterial, loaded);
}
