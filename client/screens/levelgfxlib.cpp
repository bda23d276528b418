// gkinterface: the sector background, camera, light, 3-D viewport and field
// of view, the switch between the 3-D scene and the loading picture, texture
// eviction, and the effects definitions.
#include "client/screens/levelgfxlib.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/levelgfx.h"
#include "gk/fx/fxinfo.h"
#include "gk/scene/background.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/filledrect.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"
#include "lua/backdropicon.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

constexpr int kOverlayFront = -2;
constexpr int kLoadingPictureRow = 6;
constexpr const char* kLoadingPictureList = "IntroLoaderTextures";
constexpr const char* kLoadingPictureDefault = "images/background.no3d.dds";

// The directional lights the scripts add stay registered until the session
// ends.
std::vector<std::unique_ptr<GKLight>>& ScriptLights() {
  static std::vector<std::unique_ptr<GKLight>> lights;
  return lights;
}

// A loose number as a float that the engine can use: a value beyond a
// float's range or not a number counts as 0.
float FiniteFloat(lua_State* L, int index) {
  const float value = static_cast<float>(LooseNumber(L, index));
  return std::isfinite(value) ? value : 0.0f;
}

int InitializeLevelGfx(lua_State* L) {
  const int32_t id = ClampToInt32(LooseNumber(L, 1));
  int32_t flag = 0;
  if (!lua_isnoneornil(L, 2)) flag = ClampToInt32(luaL_checknumber(L, 2));
  LoadLevelGfx(id, flag);
  return 0;
}

int UninitializeLevelGfx(lua_State*) {
  UnloadLevelGfx();
  return 0;
}

int UnloadTextures(lua_State*) {
  if (g_supervisor) g_supervisor->UnloadAllTextures();
  return 0;
}

int StartStormFX(lua_State* L) {
  if (g_background) g_background->StartStorm(lua_toboolean(L, 1) != 0);
  return 0;
}

int StopStormFX(lua_State* L) {
  if (g_background) g_background->StopStorm(lua_toboolean(L, 1) != 0);
  return 0;
}

int SetFogInfo(lua_State* L) {
  const float start = FiniteFloat(L, 1);
  const float end = FiniteFloat(L, 2);
  const Float3 colour = *CheckGVector(L, 3);
  if (g_background) g_background->SetFogInfo(colour, start, end);
  return 0;
}

int EvictTextures(lua_State*) {
  if (GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr) gl->Query("evicttextures");
  return 0;
}

int SetCamera(lua_State* L) {
  const Float3 eye = *CheckGVector(L, 1);
  const Float3 target = *CheckGVector(L, 2);
  const Float3 up = *CheckGVector(L, 3);
  if (g_supervisor) g_supervisor->SetCameraView(2, &eye, &target, &up);
  return 0;
}

int AddDirectionalLight(lua_State* L) {
  const Float3 direction = *CheckGVector(L, 1);
  if (!g_supervisor) return 0;
  auto light = std::make_unique<GKLight>(0);
  light->m_pos = direction;
  light->m_lightcolor[0] = light->m_lightcolor[1] = light->m_lightcolor[2] = 1.0f;
  // Posting registers it with the render core (a hardware light of the
  // driver), and its deletion takes it out again.
  light->Post(0);
  ScriptLights().push_back(std::move(light));
  return 0;
}

int Set3DViewport(lua_State* L) {
  if (!g_supervisor) return 0;
  for (int i = 0; i < 4; ++i) g_supervisor->m_viewport[i] = FiniteFloat(L, i + 1);
  return 0;
}

int SetFOV(lua_State* L) {
  if (g_supervisor) g_supervisor->SetFieldOfView(FiniteFloat(L, 1));
  return 0;
}

void HideLoadingPicture() {
  GKIcon* icon = g_backdrop_icon;
  if (icon && icon->m_post != -1) icon->Unpost(icon->m_post);
}

void ShowLoadingPicture() {
  if (!g_backdrop_icon) g_backdrop_icon = new GKIcon(LoadingPictureImage());
  GKIcon* icon = g_backdrop_icon;
  // A picture that cannot be read (or that the driver refused) shows
  // nothing: the frame stays as it is rather than turning blank.
  if (!icon->Texture()) {
    ReportUnshownPicture(LoadingPictureImage());
    HideLoadingPicture();
    return;
  }
  const VirtualScreenSize screen = CurrentVirtualScreen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const SuperTexture* texture = icon->Texture();
  // Without a picture of known size the icon fills the screen exactly.
  const float aspect = texture && texture->width > 0 && texture->height > 0
                           ? static_cast<float>(texture->width) / texture->height
                           : w / h;
  CoverFitRect rect = CoverFit(aspect, w, h);
  // In surround mode the driver draws 2-D pictures from a third of the
  // frame's width in, where the interface stands; the picture covers the
  // whole frame.
  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  if (gl && gl->GetOption(kSurroundOption) != 0) rect.x -= static_cast<float>(screen.width / 3);
  icon->SetPosition(rect.x, rect.y);
  icon->SetSize(rect.width, rect.height);
  if (icon->m_post == -1) icon->Post(kOverlayFront);
}

void SetSceneFlag(int32_t flag) {
  if (g_supervisor) g_supervisor->m_sceneEnabled = flag;
}

int Draw3DScene(lua_State* L) {
  if (lua_isboolean(L, 1)) {
    if (lua_toboolean(L, 1)) {
      HideLoadingPicture();
      SetSceneFlag(1);
    } else {
      SetSceneFlag(0);
    }
    return 0;
  }
  const int32_t value = ClampToInt32(LooseNumber(L, 1));
  if (value != 0) {
    HideLoadingPicture();
    SetSceneFlag(value);
    return 0;
  }
  ShowLoadingPicture();
  SetSceneFlag(0);
  return 0;
}

// A name or kind of an effects entry: a string or a number, else an
// argument error.
const char* CheckEntryName(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_typerror(L, index, "string");
  return lua_tostring(L, index);
}

int AddFXEffect(lua_State* L) {
  if (lua_gettop(L) < 4) return 0;
  const char* name = CheckEntryName(L, 1);
  const char* kind = CheckEntryName(L, 2);
  const char* key = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : nullptr;
  if (!g_fxinfo) return 0;
  // Copies: an entry may be added while the strings on the stack are
  // converted in later steps.
  const std::string nameText = name, kindText = kind;
  g_fxinfo->AddScriptEntry(kindText.c_str(), nameText.c_str(), key, nullptr);
  if (!lua_istable(L, 4)) return 0;
  const int n = static_cast<int>(lua_objlen(L, 4));
  if (n > 0) {
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, 4, i);
      char valueText[32];
      g_fxinfo->AddScriptEntry(kindText.c_str(), nameText.c_str(), nullptr, StringOrNumberText(L, -1, valueText));
      lua_pop(L, 1);
    }
    return 0;
  }
  // Strings and numbers are entries, a number in the form the effects'
  // readers read whatever locale a script has set; anything else is no value.
  // The stack slots stay as they are, so the traversal keeps its key.
  lua_pushnil(L);
  while (lua_next(L, 4)) {
    char keyText[32];
    char valueText[32];
    g_fxinfo->AddScriptEntry(kindText.c_str(), nameText.c_str(), StringOrNumberText(L, -2, keyText),
                             StringOrNumberText(L, -1, valueText));
    lua_pop(L, 1);
  }
  return 0;
}

int GetFXStringList(lua_State* L) {
  if (lua_isnoneornil(L, 1) || !g_fxinfo) return 0;
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  FXInfoList* list = g_fxinfo->FindList(lua_tostring(L, 1));
  if (!list) return 0;
  lua_createtable(L, list->Count(), 0);
  for (int i = 0; i < list->Count(); ++i) {
    const char* word = list->GetRow(i)->Word(0);
    if (!word) continue;
    lua_pushstring(L, word);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int GetFXEffect(lua_State* L) {
  if (lua_isnoneornil(L, 1) || !g_fxinfo) return 0;
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  const FXDefinition* definition = g_fxinfo->FindDefinition(lua_tostring(L, 1));
  if (!definition) return 0;
  lua_createtable(L, 0, static_cast<int>(definition->Parameters().size()));
  for (const auto& [key, value] : definition->Parameters()) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key.c_str());
  }
  return 1;
}

const LevelGfxRow kRows[] = {
    {"SetCamera", SetCamera},
    {"AddDirectionalLight", AddDirectionalLight},
    {"Draw3DScene", Draw3DScene},
    {"Set3DViewport", Set3DViewport},
    {"UnloadTextures", UnloadTextures},
    {"InitializeLevelGfx", InitializeLevelGfx},
    {"UninitializeLevelGfx", UninitializeLevelGfx},
    {"StartStormFX", StartStormFX},
    {"StopStormFX", StopStormFX},
    {"SetFogInfo", SetFogInfo},
    {"EvictTextures", EvictTextures},
    {"SetFOV", SetFOV},
    {"AddFXEffect", AddFXEffect},
    {"GetFXStringList", GetFXStringList},
    {"GetFXEffect", GetFXEffect},
};

}  // namespace

CoverFitRect CoverFit(float imageAspect, float screenWidth, float screenHeight) {
  const float screenAspect = screenWidth / screenHeight;
  if (imageAspect > screenAspect) {
    const float width = imageAspect * screenHeight;
    return {-(width - screenWidth) / 2.0f, 0.0f, width, screenHeight};
  }
  const float height = screenWidth / imageAspect;
  return {0.0f, -(height - screenHeight) / 2.0f, screenWidth, height};
}

const char* LoadingPictureImage() {
  FXInfoList* list = g_fxinfo ? g_fxinfo->FindList(kLoadingPictureList) : nullptr;
  if (!list) return kLoadingPictureDefault;
  // GetRow appends empty rows past the end, one a call.
  while (list->Count() <= kLoadingPictureRow) list->AddEmptyRow();
  return list->GetRow(kLoadingPictureRow)->Word(0);
}

void ReleaseScriptLights() { ScriptLights().clear(); }

void RegisterLevelGfxScriptFunctions(lua_State* L) {
  for (const LevelGfxRow& row : kRows) RegisterInTable(L, "gkinterface", row.name, row.function);
}

const LevelGfxRow* LevelGfxRows(int* count) {
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}
