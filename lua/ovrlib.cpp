// The table OVR: the settings of a head-mounted display, which this client
// does not drive (fixed answers), and the head-tracked flight and head-steered
// pointer settings of the input handling.
#include "lua/base/luaregister.h"
#include "lua/cursorlib.h"
#include "lua/fixedanswers.h"
#include "lua/scriptlibraries.h"

namespace {

// Colour depth of the headset's render target.
int GetRenderDepth(lua_State* L) {
  lua_pushnumber(L, 32);
  return 1;
}

// Head-tracked flight and the head-steered pointer's look mode belong to the
// input handling, the stop-ship setting is a session cvar: the client adds
// those functions right after InitLua (RegisterClientScriptFunctions).
const luaL_Reg kOVRFunctions[] = {
    {"IsInStereoMode", LuaAnswerFalse},
    {"SetMSAAMode", LuaNoOp},
    {"SetRenderDepth", LuaNoOp},
    {"SetMirrorMode", LuaNoOp},
    {"SetHQCompositorFlag", LuaNoOp},
    {"ResetOrientation", LuaNoOp},
    {"GetMSAAMode", LuaAnswerFalse},
    {"GetMirrorMode", LuaAnswerFalse},
    {"GetHQCompositorFlag", LuaAnswerFalse},
    {"HasController", LuaAnswerFalse},
    {"GetRenderDepth", GetRenderDepth},
    {"SetDynamicScalingPercentage", LuaNoOp},
    {"GetDynamicScalingPercentage", LuaAnswerOne},
    {"EnableHeadMouseMode", LuaEnableHeadMouseMode},
    {"IsHeadMouseModeEnabled", LuaIsHeadMouseModeEnabled},
    {nullptr, nullptr},
};

}  // namespace

void RegisterOVRLibrary(lua_State* L) { LuaRegisterLibrary(L, "OVR", kOVRFunctions); }
