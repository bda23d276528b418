// The sector description: the script's element tables read into records and
// turned into scene objects and background settings.
#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/particlefield.h"
#include "gk/gamelog.h"
#include "gk/gkmatrix.h"
#include "gk/scene/background.h"
#include "gk/scene/bgmesh.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gklight.h"
#include "gk/scene/planet.h"
#include "gk/scene/planetatmosphere.h"
#include "gk/scene/planetring.h"
#include "gk/scene/skybox.h"
#include "gk/scene/starfield.h"
#include "lua/base/luaargs.h"
#include "lua/base/luapcall.h"

namespace {

// Runs the Lua script that lists a sector's scenery and turns each table it returns into a scene
// object or a setting of Background. LoadDescription walks the list: each table is parsed inside a
// protected call into one reused record, and AddElement then picks what to build from the type
// string. Lights and atmospheres are also collected during the walk, because the atmospheres are
// coloured from the first light, which may come later in the list. The Read helpers expect the
// element table on top of the Lua stack and, unless an error is raised, leave the stack as they
// found it.
constexpr int32_t kMaxDebris = ParticleField::kMaxParticles;

// Script numbers become ints by truncation; NaN counts as 0 and anything
// beyond the int range is held at its edge.
int32_t TruncateToInt(double v) {
  // NaN fails both range comparisons, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  // The range is tested while the value is still a double, since casting an out-of-range double to
  // int is undefined: 3e9 gives 2147483647 and -3.7 gives -3.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// Each read is an ordinary field access, so metamethods apply.
bool ReadString(lua_State* L, const char* key, std::string& out) {
  lua_getfield(L, -1, key);
  const int t = lua_type(L, -1);
  // Numbers count as strings too, so a name written as 12 arrives as "12"; any other kind is
  // treated as absent and leaves the output alone.
  const bool present = t == LUA_TSTRING || t == LUA_TNUMBER;
  if (present) {
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    // Copied before the pop, because Lua may free the string once it is off the stack.
    out.assign(s, length);
  }
  lua_pop(L, 1);
  return present;
}

// Absent keys keep the default; a present value that is no number reads 0.
bool ReadNumber(lua_State* L, const char* key, double& out) {
  lua_getfield(L, -1, key);
  const bool present = !lua_isnil(L, -1);
  // Lua's number test also accepts numeric strings, so "12" reads as 12, while a table or a
  // boolean reads as 0.
  if (present) out = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return present;
}

void ReadFloat(lua_State* L, const char* key, float& out) {
  double v = 0;
  if (ReadNumber(L, key, v)) out = static_cast<float>(v);
}

void ReadInt(lua_State* L, const char* key, int32_t& out) {
  double v = 0;
  if (ReadNumber(L, key, v)) out = TruncateToInt(v);
}

// Unlike the number readers, this overwrites the output even when the key is absent, so a missing
// flag is false whatever its default. By Lua's rules the number 0 counts as true.
void ReadBool(lua_State* L, const char* key, bool& out) {
  lua_getfield(L, -1, key);
  out = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
}

// Nil keeps the default. A value of the wrong kind raises a Lua error that skips the pop, so this
// must run under a protected call, which restores the stack.
void ReadVector(lua_State* L, const char* key, Float3& out) {
  lua_getfield(L, -1, key);
  if (!lua_isnil(L, -1)) out = *CheckGVector(L, lua_gettop(L));
  lua_pop(L, 1);
}

void ReadQuat(lua_State* L, const char* key, Quat& out) {
  lua_getfield(L, -1, key);
  if (!lua_isnil(L, -1)) out = *CheckQuaternion(L, lua_gettop(L));
  lua_pop(L, 1);
}

// The match is case-sensitive, and a missing or unknown name falls back to 0.
int BlendMode(const BackgroundElementDesc& d) {
  if (!d.hasBlend) return 0;
  if (d.blend == "Modulate") return 1;
  if (d.blend == "Add") return 2;
  if (d.blend == "Premultiplied") return 3;
  return 0;
}

// Null tells an absent key from an empty string. The pointer leads into the record's own string,
// so it holds only until the record is parsed again.
const char* Str(bool has, const std::string& s) { return has ? s.c_str() : nullptr; }

// The angular velocity given in the element's own frame, in the
// background's frame.
Float3 RotatedSpin(const BackgroundElementDesc& d) {
  Matrix3 m;
  QuatToMatrix3(m, d.orientation);
  const Float3& a = d.angvel;
  // A row vector times the matrix: an angvel of (0, 0, 2) comes out as twice the matrix's third
  // row.
  return {a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0], a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1],
          a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2]};
}

// A negative count becomes 0 and one above the limit becomes the limit; the log is written only
// when the value changed.
int32_t DebrisCount(const BackgroundElementDesc& d) {
  const int32_t n = std::clamp(d.numdebris, 0, kMaxDebris);
  if (n != d.numdebris)
    LogPrintf(g_game_log, "Background \"%s\": %d debris clamped to %d\n", LogName(d.type).c_str(), d.numdebris, n);
  return n;
}

// Carries the record through lua_pcall, which hands a C function nothing but stack values.
struct ParseCall {
  BackgroundElementDesc* desc;
};

// Expects the ParseCall pointer at index 1 and the element at index 2. The element is pushed again
// so that it is on top, where the readers look for it.
int ParseProtected(lua_State* L) {
  auto* call = static_cast<ParseCall*>(lua_touserdata(L, 1));
  lua_pushvalue(L, 2);
  ParseBackgroundElement(L, *call->desc);
  return 0;
}

}  // namespace

void ParseBackgroundElement(lua_State* L, BackgroundElementDesc& d) {
  // The caller reuses one record for the whole list, so without this reset keys of the previous
  // element would leak into this one.
  d = BackgroundElementDesc{};
  d.hasName = ReadString(L, "name", d.name);
  d.hasType = ReadString(L, "type", d.type);
  d.hasMaterial = ReadString(L, "material", d.material);
  d.hasTexture = ReadString(L, "texture", d.texture);
  d.hasIllum = ReadString(L, "illumtexture", d.illumtexture);
  d.hasFxmat = ReadString(L, "fxmat", d.fxmat);
  d.hasBlend = ReadString(L, "Blend", d.blend);
  d.hasMeshname = ReadString(L, "meshname", d.meshname);
  d.hasMeshfile = ReadString(L, "meshfile", d.meshfile);
  ReadQuat(L, "orientation", d.orientation);
  ReadVector(L, "position", d.position);
  ReadVector(L, "angvel", d.angvel);
  ReadVector(L, "color", d.color);
  // Only the upper end is limited: (2, 0.5, 0) becomes (1, 0.5, 0), and negative components pass
  // through.
  d.color = {std::min(d.color.x, 1.0f), std::min(d.color.y, 1.0f), std::min(d.color.z, 1.0f)};
  ReadVector(L, "atmospherecolor", d.fogcolor);
  // Two keys share one field and the later read wins, so fogcolor overrides atmospherecolor when
  // both are given. The radius1/fogstart and radius2/fogend pairs below work the same way.
  ReadVector(L, "fogcolor", d.fogcolor);
  ReadVector(L, "distance", d.distance);
  ReadFloat(L, "size", d.size);
  ReadFloat(L, "radius1", d.radius1);
  ReadFloat(L, "fogstart", d.radius1);
  ReadFloat(L, "radius2", d.radius2);
  ReadFloat(L, "fogend", d.radius2);
  float atmosphere = 0;
  ReadFloat(L, "atmosphere", atmosphere);
  // A script value of 5 gives 1.05, a factor on the planet's size. An absent key gives exactly 1,
  // which AddElement takes as no atmosphere.
  d.atmosphere = atmosphere / 100.0f + 1.0f;
  double priority = 0;
  if (ReadNumber(L, "priority", priority)) d.priority = TruncateToInt(priority);
  ReadFloat(L, "variable", d.variable);
  ReadInt(L, "numlatitude", d.numlatitude);
  ReadInt(L, "numlongitude", d.numlongitude);
  ReadInt(L, "numdebris", d.numdebris);
  ReadInt(L, "numstars", d.numstars);
  ReadBool(L, "debrisgridplacement", d.debrisgridplacement);
  ReadBool(L, "invert", d.invert);
  ReadBool(L, "doubleUV", d.doubleUV);
  // The same key was already read into size, whose default is 0; this second field lets a sky box
  // without the key keep 20000.
  if (d.hasType && d.type == "Skybox") ReadFloat(L, "size", d.skyboxsize);
  if (d.hasType && d.type == "Starfield") ReadFloat(L, "radius", d.starradius);
}

// Asking for the sector already loaded returns 1 and changes nothing; sector 0 just clears the
// background.
int Background::LoadDescription(int32_t sector, bool nonsector) {
  if (sector == m_sector) return 1;
  Clear();
  if (sector == 0) return 1;
  // Set before the walk because AddElement passes it to each star field.
  m_sector = sector;
  lua_State* L = LuaState;
  if (!L) {
    LogPrintf(g_game_log, "Background of sector %d: no script state\n", sector);
    return 0;
  }
  const int top = lua_gettop(L);
  lua_pushnumber(L, sector);
  // The script learns the sector number from this global.
  lua_setglobal(L, "arg");
  if (RunLuaScript(nonsector ? "lua/nonsectorbackgrounds.lua" : "lua/backgrounds.lua") != 0) {
    lua_settop(L, top);
    return 0;
  }
  std::vector<BackgroundLightInfo> lights;
  std::vector<PlanetAtmosphere*> atmospheres;
  bool haveLight = false;
  // A script that returns nothing, or something other than a table, is not a failure: the defaults
  // after the walk are still made.
  if (lua_gettop(L) > top && lua_istable(L, -1)) {
    const int list = lua_gettop(L);
    const int n = static_cast<int>(lua_objlen(L, list));
    BackgroundElementDesc desc;
    ParseCall call{&desc};
    // The background's effects are one build: a script may list any number
    // of them, each of which could otherwise make the most one build makes.
    const FXBuildScope build;
    for (int i = 1; i <= n; ++i) {
      lua_pushcfunction(L, ParseProtected);
      lua_pushlightuserdata(L, &call);
      lua_rawgeti(L, list, i);
      // Takes the function and both arguments off the stack; on failure it leaves one error value,
      // popped below, and only this element is lost.
      if (lua_pcall(L, 2, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        LogPrintf(g_game_log, "Background of sector %d: element %d skipped: %s\n", sector, i,
                  message ? message : "(error)");
        lua_pop(L, 1);
        continue;
      }
      if (!desc.hasType) continue;
      if (desc.type == "Light") haveLight = true;
      AddElement(desc, lights, atmospheres);
    }
  }
  lua_settop(L, top);

  // Without a Light element the sector gets one from straight above in a slightly warm white.
  if (!haveLight) {
    auto* light = new GKLight(0);
    light->m_pos = {0, 1, 0};
    light->m_orient = {1, 0, 0, 0};
    light->m_lightcolor[0] = 1.0f;
    light->m_lightcolor[1] = 0.95f;
    light->m_lightcolor[2] = 0.9f;
    m_elements.push_back({light, kLightPriority});
  }
  // Only lights listed by the script are in this list, and the first in list order colours every
  // atmosphere.
  const BackgroundLightInfo first = lights.empty() ? BackgroundLightInfo{} : lights.front();
  for (PlanetAtmosphere* atmosphere : atmospheres) {
    atmosphere->m_sunpos = first.position;
    atmosphere->m_suncolor = first.color;
    atmosphere->ComputeColours();
  }
  // Used when no StormBackground element made one; black with alpha 0 until the storm code colours
  // it.
  if (!m_stormbackground) {
    m_stormbackground = new SkyBox("", 1, 50);
    m_stormbackground->SetColor({0, 0, 0, 0});
  }
  return 1;
}

// An unknown type is ignored without a log line. Drawable objects go into m_elements with their
// priority, particle fields into lists of their own, and the ambient and fog types only set
// members.
void Background::AddElement(const BackgroundElementDesc& d, std::vector<BackgroundLightInfo>& lights,
                            std::vector<PlanetAtmosphere*>& atmospheres) {
  const std::string& type = d.type;
  // A material takes precedence over a texture when both are given.
  const char* texture = d.hasMaterial ? d.material.c_str() : Str(d.hasTexture, d.texture);
  if (type == "Effect" || type == "LightEffect") {
    // Size 0 is also the default for a missing key, so it stands for a scale of 1.
    auto* event = new FXEvent(Str(d.hasName, d.name), d.size == 0 ? 1.0f : d.size, 0);
    event->m_pos = d.position;
    AddChild(event);
    m_elements.push_back({event, d.priority});
    // Listed a second time so that the fog and storm code can change the intensity of these
    // effects alone.
    if (type == "LightEffect") m_lighteffects.push_back(event);
  } else if (type == "Sphere") {
    auto* planet = new Planet(texture, Str(d.hasIllum, d.illumtexture), &d.color, d.size, d.numlatitude, d.numlongitude,
                              d.invert, d.doubleUV, 0);
    planet->m_offset = d.position;
    planet->m_orientation = d.orientation;
    planet->m_spin = RotatedSpin(d);
    m_elements.push_back({planet, d.priority});
    if (d.atmosphere > 1) {
      // A planet of size 1000 with a script atmosphere of 5 gets shell radii of 1000 and 1050.
      auto* atmosphere = new PlanetAtmosphere(d.fogcolor, d.size, d.size * d.atmosphere, d.numlatitude, d.numlongitude);
      atmosphere->SetPosition(d.position);
      atmosphere->SetOrientation(d.orientation);
      atmospheres.push_back(atmosphere);
      m_elements.push_back({atmosphere, d.priority});
    }
  } else if (type == "Nebula") {
    // Size and tessellation are fixed here; the element's own size, position and orientation are
    // not used.
    auto* planet = new Planet(texture, nullptr, &d.color, 9900, 8, 10, true, d.doubleUV, BlendMode(d));
    m_elements.push_back({planet, d.priority});
  } else if (type == "Ring") {
    auto* ring = new PlanetRing(texture, &d.color, d.radius2, d.radius1, d.numlongitude);
    ring->m_offset = d.position;
    ring->m_orientation = d.orientation;
    ring->m_spin = RotatedSpin(d);
    m_elements.push_back({ring, d.priority});
  } else if (type == "AmbientLight") {
    m_ambient = d.color;
  } else if (type == "Light") {
    auto* light = new GKLight(0);
    light->m_orient = {1, 0, 0, 0};
    Float3 direction = d.position;
    // The position serves as a direction here: (0, 10, 0) becomes (0, 1, 0). The atmospheres get
    // the original position through the lights list.
    light->m_pos = NormalizeVector3(direction);
    light->m_lightcolor[0] = d.color.x;
    light->m_lightcolor[1] = d.color.y;
    light->m_lightcolor[2] = d.color.z;
    lights.push_back({d.position, d.color});
    m_elements.push_back({light, kLightPriority});
  } else if (type == "Skybox") {
    auto* box = new SkyBox(Str(d.hasFxmat, d.fxmat), BlendMode(d), d.skyboxsize);
    box->m_orientation = d.orientation;
    box->SetColor({d.color.x, d.color.y, d.color.z, 1});
    m_elements.push_back({box, d.priority});
  } else if (type == "Starfield") {
    auto* stars = new StarField(d.starradius, d.numstars, Str(d.hasName, d.name), m_sector);
    m_elements.push_back({stars, d.priority});
  } else if (type == "Mesh") {
    GKMesh* mesh = GetMesh(Str(d.hasMeshfile, d.meshfile), Str(d.hasMeshname, d.meshname));
    if (!mesh) {
      LogPrintf(g_game_log, "Background mesh \"%s\" of \"%s\" not found\n", LogName(d.meshname).c_str(),
                LogName(d.meshfile).c_str());
      return;
    }
    auto* body = new BGMesh(mesh);
    body->m_offset = d.position;
    body->m_orientation = d.orientation;
    // Passed on as written, without the turn by the orientation that spheres and rings get.
    body->m_spin = d.angvel;
    m_elements.push_back({body, d.priority});
  } else if (type == "Debris") {
    m_debris.push_back(new ParticleField(Str(d.hasName, d.name), DebrisCount(d), &d.distance, 0.25f,
                                         d.debrisgridplacement, d.variable == -1));
  } else if (type == "Fog") {
    m_fogcolor = d.fogcolor;
    m_fogstart = d.radius1;
    m_fogend = d.radius2;
  } else if (type == "FogDebris") {
    auto* field =
        new ParticleField(Str(d.hasName, d.name), DebrisCount(d), &d.distance, 0.25f, d.debrisgridplacement, false);
    field->SetColor({d.color.x, d.color.y, d.color.z, 1});
    m_fogdebris.push_back(field);
  } else if (type == "StormFog") {
    m_stormfogcolor = d.fogcolor;
    m_stormfogstart = d.radius1;
    m_stormfogend = d.radius2;
  } else if (type == "StormAmbient") {
    m_stormambient = d.color;
  } else if (type == "StormBackground") {
    // The first StormBackground wins; later ones are dropped.
    if (m_stormbackground) return;
    m_stormbackground = new SkyBox(Str(d.hasFxmat, d.fxmat), 1, 50);
    m_stormbackground->m_orientation = d.orientation;
    m_stormbackground->SetColor({1, 1, 1, 0});
  } else if (type == "StormDebris") {
    // Only the recipe is kept; StartStorm builds the field from it.
    m_stormdebris.push_back({nullptr, DebrisCount(d), d.distance, d.debrisgridplacement, d.name});
  }
}
