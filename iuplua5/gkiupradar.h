#pragma once
// The widget of the toolkit's "radar" control: an icon whose picture is the
// radar's background, with the HUD's blips drawn over it as coloured point
// sprites in front, back or wrap-around projection, or instead an arrow
// pointing at the target or the destination, or the lead-off indicator: the
// icon at the point the weapon at a port must aim at to meet the target.
// Game thread only.
#include <cstdint>
#include <memory>

#include "gk/gkvector.h"
#include "gk/widgets/gkicon.h"
#include "iuplua5/kocontrol.h"

class GKiupRadar;
class RadarHUD;
struct SuperTexture;

// The radar element's record: made and freed with its widget.
struct RadarLink : KoControlRecord {
  static constexpr char kKind[] = "radar";
  static constexpr char kRecordName[] = "DATA";
  Ihandle* element = nullptr;
  GKiupRadar* widget = nullptr;
};

class GKiupRadar : public GKIcon {
 public:
  enum Mode : int32_t { kFront = 0, kBack, kWrapAround, k3D, kArrow, kLeadOff };
  static constexpr int32_t kTypes = 24;
  static constexpr uint32_t kBlipMaterialFlags = 45;
  static constexpr int32_t kBlipTextureFlags = static_cast<int32_t>(0xe8000110u);
  // The blips' spread from the centre, a fraction of the width and height.
  static constexpr float kSpread = 0.425f;
  // Targets closer to the view's forward axis than this cosine (15
  // degrees) get no arrow.
  static constexpr float kArrowHideCosine = 0.9659258f;
  // The driver option under which 2-D primitives go through the current
  // transform: on while a dialog placed in 3-D draws its children.
  static constexpr int32_t kOption3D = 26;
  // The lead-off billboard's scale per unit of distance and of half-width.
  static constexpr float kLeadOffScale = 0.0053f / 40.0f;

  explicit GKiupRadar(RadarLink* link);
  ~GKiupRadar() override;

  // The mode 0-5; the current one again changes nothing; leaving the arrow
  // puts the background's quad back.
  void SetMode(int32_t mode);
  int32_t Mode() const { return m_mode; }
  // "r g b a" or "r g b" (alpha 255), each / 255; types without material
  // (14-20), types outside 0-23 and other counts of numbers are ignored.
  void SetBlipColour(int32_t type, const char* value);
  void SetBlipSize(int32_t type, float size);
  // The type's material shows the named texture; ignored as the colour.
  void SetBlipTexture(int32_t type, const char* name);
  // Releases the former texture; none for a name that does not load.
  void SetOverTexture(const char* name);
  SuperTexture* OverTexture() const { return m_overTexture; }
  // Null for the types without material and outside 0-23.
  SuperMaterial* BlipMaterial(int32_t type) const;
  float BlipSize(int32_t type) const { return type >= 0 && type < kTypes ? m_blipSizes[type] : 0; }

  // The arrow's corners (tip, two base corners, back) for a screen
  // direction; false when the direction has no length.
  bool ArrowCorners(float a, float b, float out[12]) const;

  // ---- Window slots.
  void Draw(GKGL* gl) override;

  float overColour[4] = {1, 1, 1, 1};
  int32_t portId = 0;
  float blipScale = 1.0f;
  float arrowSize = 24;

 private:
  void DrawBlips(GKGL* gl);
  void DrawArrow(GKGL* gl, const RadarHUD& hud);
  // The lead-off indicator (radarleadoff.cpp); option 3D is off while it
  // draws and as it was after.
  void DrawLeadOff(GKGL* gl, RadarHUD& hud);
  void DrawLeadOffQuad(GKGL* gl, RadarHUD& hud, bool inDialog3D);

  RadarLink* m_link;
  GKPrimitive m_blips;
  std::unique_ptr<SuperMaterial> m_blipMaterials[kTypes];
  float m_blipSizes[kTypes] = {};
  SuperTexture* m_overTexture = nullptr;
  int32_t m_mode = kFront;
};

// Where a blip {x, y, z} (view axes, unit length) is drawn in a mode, from
// the centre (cx, cy) of a radar w x h; false when the mode leaves it out.
bool RadarBlipPosition(int32_t mode, const Float3& blip, float cx, float cy, float w, float h, float out[2]);
