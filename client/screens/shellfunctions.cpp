/*
 * Opens web addresses and picks objects for Lua. Both functions check their input before anything
 * outside the script is touched and return no values when they turn it down. Picking goes from
 * screen point to world point, to a direction from the camera, to a ray as long as the radar
 * range, and the object hit is returned as two numbers.
 */
#include "client/screens/shellfunctions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "client/camera/flightcontrol.h"
#include "gk/gamelog.h"
#include "gk/gkvector.h"
#include "gk/mainwindow.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "objectengine/objectkey.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "objects/raycastnearest.h"
#include "platform/cnames.h"
#include "platform/shellopen.h"
#include "platform/window.h"

namespace {

// How wide the picking ray searches around its line.
constexpr float kPickWidth = 0.1f;

// Addresses a browser opens; anything else (files, programs, other
// handlers) must not reach the desktop's opener from a script.
bool IsWebAddress(const char* text, size_t length) {
  if (std::strlen(text) != length) return false;  // an embedded NUL hides a tail
  return plat::CStartsWithNoCase(text, "http://") || plat::CStartsWithNoCase(text, "https://");
}

}  // namespace

int LuaOpenWebBrowser(lua_State* L) {
  const int type = lua_type(L, 1);
  // Numbers pass because lua_tolstring turns them into text; they then fail the address check and
  // are logged, while nil or a table is dropped silently.
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  size_t length = 0;
  const char* address = lua_tolstring(L, 1, &length);
  if (!IsWebAddress(address, length)) {
    // At most 200 characters are logged, so a script cannot flood the log with one long string.
    LogPrintf(g_game_log, "OpenWebBrowser: refused to open \"%.200s\": not a web address\n", address);
    return 0;
  }
  if (GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr) gl->Flush();
  if (const uintptr_t window = g_main_window.load(std::memory_order_acquire)) {
    plat::ShowWindow(window, plat::SW_MINIMIZE);
  }
  // The window is already minimised by now, and stays so if the opener fails; the script gets no
  // result either way.
  if (!plat::OpenWithShell(std::string(address, length))) {
    LogPrintf(g_game_log, "OpenWebBrowser: could not start the browser\n");
  }
  return 0;
}

int LuaGetObjectAtScreenPos(lua_State* L) {
  if (!g_supervisor || !g_object_engine) return 0;
  const float x = LooseFloat(L, 1);
  const float y = LooseFloat(L, 2);
  // The octree's cell arithmetic must never see a NaN or an infinity.
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  Float3 point;
  g_supervisor->ScreenToWorld(&point, x, y);
  const Float3 eye = g_supervisor->m_camerapos;
  Float3 direction = point - eye;
  NormalizeVector3(direction);
  // Finite x and y do not ensure a finite direction after the conversion and the normalising, and
  // the ray's end is computed from it.
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z)) return 0;
  const float range = RadarHUD::GetRadarRange(MakeObjectKey(g_object_engine->GetLocalOwner(), 0));
  // The direction has length 1 here, so a range of 1000 puts the end 1000 units from the eye.
  const Float3 end = eye + direction * range;
  Object* hit = RayCastNearestObject(ControlledShipObject(), eye, end, kPickWidth, nullptr);
  if (!hit) return 0;
  lua_pushnumber(L, KeyOwner(hit->id));
  lua_pushnumber(L, KeySerial(hit->id));
  return 2;
}

void RegisterShellScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "OpenWebBrowser", LuaOpenWebBrowser);
  RegisterInTable(L, "Game", "GetObjectAtScreenPos", LuaGetObjectAtScreenPos);
}
