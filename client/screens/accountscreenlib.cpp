#include "client/screens/accountscreenlib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "client/camera/cockpit.h"
#include "gk/gimage.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/filledrect.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/quadbatch.h"
#include "include/gkgl.h"
#include "lua/base/luaregister.h"
#include "platform/clock.h"
#include "platform/cnames.h"
#include "platform/crt.h"

namespace {

// The digits and lower-case letters that cannot be mistaken for one another.
constexpr char kCaptchaAlphabet[] = "2345689abcdefghikmnopqrstuvwxyz";
constexpr int kCaptchaAlphabetSize = 31;
constexpr int kCaptchaLength = 6;
static_assert(sizeof kCaptchaAlphabet == kCaptchaAlphabetSize + 1, "seven digits and 24 letters");
// Render target, full resolution, clamped and linear, as the other targets.
constexpr int32_t kCaptchaTextureFlags = static_cast<int32_t>(0xE8000012u);
// The driver option that the captcha's drawing switches off.
constexpr int32_t kCaptchaOption = 9;
constexpr int32_t kMaxCaptchaSide = 4096;

std::string& Code() {
  static std::string code;
  return code;
}

// A side given by the script: whole pixels from 1 to 4096, else 0.
int32_t CaptchaSide(double value) {
  if (!(value >= 1.0 && value < kMaxCaptchaSide + 1.0)) return 0;
  return static_cast<int32_t>(value);
}

// The size record nearest the wanted height: walk while the distance does
// not grow; the last record before it grew.
const FontSizeRecord* NearestRecord(const GKFont& font, float size) {
  const FontSizeRecord* chosen = nullptr;
  float distance = INFINITY;
  for (const FontSizeRecord& record : font.m_sizeRecords) {
    const float d = std::fabs(size - record.lineHeight);
    if (chosen && d > distance) break;
    chosen = &record;
    distance = d;
  }
  return chosen;
}

float CaptchaScale(const FontSizeRecord& record, float size) {
  if (size > 5 && size <= 17) return 1.0f;
  if (record.lineHeight <= 0) return 1.0f;
  const float scale = size / record.lineHeight;
  return scale > 0.9f && scale < 1.1f ? 1.0f : scale;
}

void NewCaptchaCode() {
  plat::CrtSrand(static_cast<uint32_t>(plat::WallClockSeconds()));
  std::string code;
  for (int i = 0; i < kCaptchaLength; ++i) code += kCaptchaAlphabet[plat::CrtRand() % kCaptchaAlphabetSize];
  Code() = code;
}

// White glyphs of the code, centred in width x height.
void DrawCaptchaText(GKGL* gl, int32_t width, int32_t height, float size) {
  const GKFont& font = *GetDefaultFont();
  FontScale fs;
  fs.record = NearestRecord(font, size);
  if (!fs.record) return;
  fs.scale = CaptchaScale(*fs.record, size);
  fs.snap = 1;
  const std::string& code = Code();
  QuadBatch batch;
  const float clip[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  std::memcpy(batch.m_clip, clip, sizeof clip);
  const float white[4] = {1, 1, 1, 1};
  batch.m_penX = (static_cast<float>(width) - fs.RawWidth(code.data(), code.size())) / 2;
  batch.m_penY = (static_cast<float>(height) - fs.LineHeight()) / 2;
  for (char c : code) font.AddGlyphQuad(&batch, fs, static_cast<uint8_t>(c), white, false, false);
  // Leaves the driver without the batch's material.
  batch.Draw(gl);
}

// The captcha's texture at width x height: the cached one when it exists
// (given a driver texture again when it lost it), else a new render target.
SuperTexture* CaptchaTexture(GKGL* gl, int32_t width, int32_t height) {
  if (!gl || !g_supervisor || width <= 0 || height <= 0) return nullptr;
  GImage image;
  image.SetEmpty888(width, height);
  SuperTexture* texture = g_supervisor->CreateTextureFromImage(&image, kCaptchaTextureFlags, kCaptchaTextureName, gl);
  // A target made from an image has no file to load again from: an emptied
  // one is made anew from the empty image.
  if (texture && !texture->handle) g_supervisor->RecreateTextureFromImage(&image, texture, gl);
  return texture;
}

int GetCaptcha(lua_State* L) {
  const int32_t width = CaptchaSide(lua_tonumber(L, 1));
  const int32_t height = CaptchaSide(lua_tonumber(L, 2));
  double size = lua_tonumber(L, 3);
  if (!std::isfinite(size)) size = 0;
  size = std::fmax(-kMaxCaptchaSide, std::fmin(kMaxCaptchaSide, size));
  GKGL* gl = CurrentDriver();
  if (SuperTexture* texture = CaptchaTexture(gl, width, height)) {
    if (texture->handle) {
      gl->SetRenderTarget(texture->handle, 0);
      gl->Clear(kClearColour | kClearDepth);
      gl->BeginScene();
      const int32_t savedOption = gl->GetOption(kCaptchaOption);
      gl->SetOption(kCaptchaOption, 0);
      NewCaptchaCode();
      const float black[4] = {0, 0, 0, 1};
      DrawFilledRect(gl, 0, 0, static_cast<float>(width), static_cast<float>(height), black);
      DrawCaptchaText(gl, width, height, static_cast<float>(size));
      gl->SetOption(kCaptchaOption, savedOption);
      gl->EndScene();
      gl->SetRenderTarget(nullptr, 0);
    }
    // The texture cache keeps its own reference.
    g_supervisor->ReleaseTexture(texture);
  }
  lua_pushstring(L, kCaptchaTextureName);
  return 1;
}

int CheckCaptcha(lua_State* L) {
  const std::string& code = Code();
  bool same = false;
  if (!code.empty() && lua_type(L, 1) == LUA_TSTRING) {
    size_t length = 0;
    const char* answer = lua_tolstring(L, 1, &length);
    same = plat::CEqualNoCase(std::string_view(answer, length), code);
  }
  lua_pushboolean(L, same);
  return 1;
}

struct ClipboardCopy {
  GKGL* gl;
  void operator()(char* text) const { gl->FreeClipboardText(text); }
};

int GetClipboardText(lua_State* L) {
  GKGL* gl = CurrentDriver();
  std::unique_ptr<char, ClipboardCopy> text(gl ? gl->GetClipboardText() : nullptr, ClipboardCopy{gl});
  if (text)
    lua_pushstring(L, text.get());
  else
    lua_pushnil(L);
  return 1;
}

int SetClipboardText(lua_State* L) {
  GKGL* gl = CurrentDriver();
  if (!gl) return 0;
  const int type = lua_type(L, 1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    gl->SetClipboardText(text, static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
  } else {
    gl->SetClipboardText(nullptr, 0);
  }
  return 0;
}

int Cockpit(lua_State* L) {
  switch (lua_type(L, 1)) {
    case LUA_TBOOLEAN:
      g_cockpit_enabled = lua_toboolean(L, 1) ? 1 : 0;
      return 0;
    case LUA_TSTRING: {
      const char* mesh = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
      if (!mesh || !*mesh) mesh = kDefaultCockpitMesh;
      lua_pushboolean(L, LoadCockpitModel(lua_tostring(L, 1), mesh));
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

const std::string& CaptchaCode() { return Code(); }
void ClearCaptchaCode() { Code().clear(); }

void RegisterAccountScreenScriptFunctions(lua_State* L) {
  RegisterInTable(L, "gkinterface", "GetClipboardText", GetClipboardText);
  RegisterInTable(L, "gkinterface", "SetClipboardText", SetClipboardText);
  RegisterInTable(L, "gkinterface", "GetCaptcha", GetCaptcha);
  RegisterInTable(L, "gkinterface", "CheckCaptcha", CheckCaptcha);
  RegisterInTable(L, "gkinterface", "Cockpit", Cockpit);
}
