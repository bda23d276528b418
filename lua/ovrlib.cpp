// The table OVR: the settings of a head-mounted display, which this client
// does not drive (fixed answers), and the head-tracked flight and head-steered
// pointer settings of the input handling.
#include "lua/cursorlib.h"
#include "lua/fixedanswers.h"
#include "lua/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

// Colour depth of the headset's render target.
int GetRenderDepth(lua_State* L) {
  lua_pushnumber(L, 32);
  return 1;
}

// Head-tracked flight belongs to the input handling, the head-steered
// pointer's mode to the window toolkit; the stop-ship setting is a session cvar, installed by the
// session's own registration after InitLua.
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
    {"EnableHeadFlyMode", LuaStandIn},
    {"IsHeadFlyModeEnabled", LuaStandIn},
    {"SetHeadFlySensitivity", LuaStandIn},
    {"GetHeadFlySensitivity", LuaStandIn},
    {"SetHeadFlyDeadzone", LuaStandIn},
    {"GetHeadFlyDeadzone", LuaStandIn},
    {"SetStopShipInUIMode", LuaStandIn},
    {"GetStopShipInUIMode", LuaStandIn},
    {"EnableHeadMouseMode", LuaEnableHeadMouseMode},
    {"IsHeadMouseModeEnabled", LuaIsHeadMouseModeEnabled},
    {"SetHeadMouseLookMode", LuaStandIn},
    {"GetHeadMouseLookMode", LuaStandIn},
    {nullptr, nullptr},
};

}  // namespace

void RegisterOVRLibrary(lua_State* L) { LuaRegisterLibrary(L, "OVR", kOVRFunctions); }
