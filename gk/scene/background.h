#pragma once
// The space scenery of one sector: the elements its description script
// returns (sky boxes, stars, planets, rings, atmospheres, meshes, lights,
// placed effects, debris), the sky-box cube the distant ones are baked into,
// the sector's ambient light, and its fog and storm state. Game thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"

struct lua_State;
class FXEvent;
class ParticleField;
class PlanetAtmosphere;
class SkyBox;

// One element table of a description, read with the keys' defaults.
struct BackgroundElementDesc {
  std::string name, type, material, texture, illumtexture, fxmat, blend, meshname, meshfile;
  bool hasName = false, hasType = false, hasMaterial = false, hasTexture = false, hasIllum = false, hasFxmat = false,
       hasBlend = false, hasMeshname = false, hasMeshfile = false;
  // A missing orientation turns by angvel like any other (the zero
  // quaternion would stay zero under integration).
  Quat orientation{0, 0, 0, 1};
  Float3 position{0, 0, 0};
  Float3 angvel{0, 0, 0};
  Float3 color{1, 1, 1};
  Float3 fogcolor{0, 0, 0};
  Float3 distance{120, 120, 120};
  float size = 0;
  float radius1 = 0;
  float radius2 = 0;
  float atmosphere = 1;  // atmosphere / 100 + 1
  int32_t priority = 0;
  float variable = 0;
  int32_t numlatitude = 20;
  int32_t numlongitude = 32;
  int32_t numdebris = 180;
  int32_t numstars = 9000;
  bool debrisgridplacement = false;
  bool invert = false;
  bool doubleUV = false;
  // Read only for the types that use them.
  float skyboxsize = 20000;
  float starradius = 15000;
};

struct BackgroundLightInfo {
  Float3 position;
  Float3 color;
};

// A storm-debris element: its field exists only while a storm runs.
struct StormDebrisRecord {
  ParticleField* field = nullptr;
  int32_t count = 0;
  Float3 extent;
  bool grid = false;
  std::string name;
};

struct BackgroundElement {
  GKObject* object;
  int32_t priority;
};

// Reads the element table on top of the stack; raises the vector checks'
// Lua errors for a vector or quaternion key of another kind.
void ParseBackgroundElement(lua_State* L, BackgroundElementDesc& desc);

class Background : public GK3DObject {
 public:
  static constexpr int32_t kLightPriority = -2;

  Background(int32_t sector, bool nonsector);
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() override;

  GKObject* Clone() override { return nullptr; }
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL*) override {}
  void Detach() override {}

  // 1, or 0 when the script could not be loaded (the background is then
  // empty).
  int LoadDescription(int32_t sector, bool nonsector);
  void AddElement(const BackgroundElementDesc& desc, std::vector<BackgroundLightInfo>& lights,
                  std::vector<PlanetAtmosphere*>& atmospheres);

  void Show();
  void Hide();
  void RenderToSkyBox(int32_t level, bool repost);
  void CreateCubeTargets();
  // Follows changes of the detail settings; once a frame.
  void ApplyDetailSettings();
  void Clear();
  // The camera centres the background on the eye every frame.
  void SetCenter(const Float3& centre) { m_center = centre; }

  // Sector fog and storms (backgroundstorm.cpp).
  void SetFogInfo(const Float3& colour, float start, float end);
  void StartStorm(bool immediate);
  void StopStorm(bool immediate);
  void SetSecondLightColor(const Float4& colour);
  void RestoreSecondLight();

  Float3 m_center;
  int32_t m_detail = 0;
  int32_t m_fogblobs = 0;
  SkyBox* m_cubeskybox = nullptr;
  int32_t m_sector = 0;
  Float3 m_ambient{0, 0, 0};
  Float3 m_savedlightcolor{0, 0, 0};
  int32_t m_lightsaved = 0;
  Float3 m_fogcolor{0, 0, 0};
  float m_fogstart = 0;
  float m_fogend = 0;
  float m_stormphase = 0;
  float m_stormfromend = 0;
  float m_stormtoend = 0;
  Float4 m_stormfromcolor;
  Float4 m_stormtocolor;
  SkyBox* m_stormbackground = nullptr;
  int32_t m_stormstate = 0;
  Float3 m_stormambient{0, 0, 0.2f};
  Float3 m_stormfogcolor{0, 0, 0};
  float m_stormfogstart = 0;
  float m_stormfogend = 0;
  int32_t m_stormactive = 0;
  std::vector<StormDebrisRecord> m_stormdebris;
  std::vector<BackgroundElement> m_elements;
  std::vector<FXEvent*> m_lighteffects;
  std::vector<ParticleField*> m_debris;
  std::vector<ParticleField*> m_fogdebris;

 private:
  void StormUpdate(float dt);
  void StormFinish();
  void SetLightEffects(float intensity);
  void FogOff();
  void SetFog(const Float4& colour, float start, float end);
  void SetStormBackgroundColor(const Float4& colour);
  void SetStormDebrisColor(const Float4& colour);
  Float3 BaseLightColor() const { return m_fogend > 0 ? m_fogcolor : m_savedlightcolor; }
};

// The current sector background; null when none.
inline Background* g_background = nullptr;

// The sky-box cube's six targets are shared by every background and are
// records of the render core's texture list: they are given back before the
// core goes, so no later background meets a freed record.
void ReleaseCubeTargets();
