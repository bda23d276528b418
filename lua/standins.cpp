// Stand-ins for the script libraries and classes whose owners are not built
// yet. Each is registered under its real names with LuaStandIn, so scripts
// that call them run now; each owner replaces its function here with the real
// registration in a file of its own.
#include <cstring>
#include <vector>

#include "lua/accountoptions.h"
#include "lua/cursorlib.h"
#include "lua/fixedanswers.h"
#include "lua/luaregister.h"
#include "lua/platformanswers.h"
#include "lua/scriptlibraries.h"

namespace {
// The joystick library is a list of names with no functions beside them, because
// RegisterStandInLibrary treats them all alike. Each name must match the scripts' spelling letter
// for letter: a missing one reads as nil, and calling it raises a Lua error. The call passes no
// count, so the closing nullptr has to stay last. A name that gets a function of its own cannot be
// expressed here; the library then needs a luaL_Reg table such as kGkInterfaceFunctions.
const char* const kJoystickFunctions[] = {"GetAccelerometerData",
                                          "GetRawAccelerometerData",
                                          "GetDeviceOrientation",
                                          "GetJoystickData",
                                          "GetJoystickAxisBind",
                                          "GetJoystickAxisInvert",
                                          "GetJoystickButtonBind",
                                          "GetJoystickPOVBind",
                                          "GetJoystickNumAxes",
                                          "GetJoystickNumButtons",
                                          "GetJoystickNumPOVs",
                                          "GetJoystickSingleAxisValue",
                                          "GetJoystickSingleAxisRawValue",
                                          "GetJoystickSingleButtonValue",
                                          "GetJoystickSinglePOVValue",
                                          "GetJoystickSingleAxisInvert",
                                          "SetJoystickSingleAxisInvert",
                                          "GetTriggerLatchingMode",
                                          "SetTriggerLatchingMode",
                                          "GetLeftStickCalibrationCurve",
                                          "SetLeftStickCalibrationCurve",
                                          "GetRightStickCalibrationCurve",
                                          "SetRightStickCalibrationCurve",
                                          "GetJoystickSingleAxisDeadZone",
                                          "GetJoystickSingleAxisSaturation",
                                          "GetJoystickSingleAxisCenter",
                                          "GetJoystickSingleAxisSettings",
                                          "SetJoystickSingleAxisDeadZone",
                                          "SetJoystickSingleAxisSaturation",
                                          "SetJoystickSingleAxisCenter",
                                          nullptr};
// Rows with LuaStandIn still wait for their owner, rows with LuaNoOp or a LuaAnswer function give
// a fixed reply, and the others lead to real functions for the cursor, the platform and the
// account options. To supply an owner's function, change the row in place; with two rows of one
// name the later registration would win. Rows on one subject have to agree: GSType says "none", so
// GSIsEnabled and GSIsLoggedIn answer false. HasForcepad answers false, yet the forcepad region
// names stay, so that a script calling them without asking first finds a function. The null pair
// ends the table.
const luaL_Reg kGkInterfaceFunctions[] = {
    {"SetCamera", LuaStandIn},
    {"AddDirectionalLight", LuaStandIn},
    {"CaptureMouse", LuaStandIn},
    {"Draw3DScene", LuaStandIn},
    {"Set3DViewport", LuaStandIn},
    {"UnloadTextures", LuaStandIn},
    {"InitializeLevelGfx", LuaStandIn},
    {"UninitializeLevelGfx", LuaStandIn},
    {"StartStormFX", LuaStandIn},
    {"StopStormFX", LuaStandIn},
    {"SetFogInfo", LuaStandIn},
    {"EvictTextures", LuaStandIn},
    {"SetTimestep", LuaStandIn},
    {"SetFOV", LuaStandIn},
    {"QueryVideo", LuaStandIn},
    {"QueryAudio", LuaStandIn},
    {"GetXResolution", LuaStandIn},
    {"GetYResolution", LuaStandIn},
    {"GetStereoscopicMode", LuaStandIn},
    {"IsShiftKeyDown", LuaStandIn},
    {"IsCtrlKeyDown", LuaStandIn},
    {"IsAltKeyDown", LuaStandIn},
    {"SetMouseCursor", LuaSetMouseCursor},
    {"SetMouseCursorIndexImage", LuaSetMouseCursorIndexImage},
    {"SetMouseCursorIndexColor", LuaSetMouseCursorIndexColor},
    {"SetMouseHotspot", LuaSetMouseHotspot},
    {"SetMouseSize", LuaSetMouseSize},
    {"ShowMouse", LuaShowMouse},
    {"HideMouse", LuaHideMouse},
    {"GetMousePosition", LuaGetMousePosition},
    {"CreateTrackpadRegion", LuaStandIn},
    {"ChangeTrackpadRegionSize", LuaStandIn},
    {"DestroyTrackpadRegion", LuaStandIn},
    {"CreateTouchRegion", LuaStandIn},
    {"ChangeTouchRegionSize", LuaStandIn},
    {"ChangeTouchRegionDiscVisibility", LuaStandIn},
    {"DestroyTouchRegion", LuaStandIn},
    {"IsTouchModeEnabled", LuaStandIn},
    {"EnableTouchMode", LuaStandIn},
    {"resetovr", LuaNoOp},
    {"GetScreenOrientation", LuaAnswerZero},
    {"SetScreenOrientation", LuaNoOp},
    {"SetDpadMode", LuaStandIn},
    {"GetDefaultLocale", LuaNoOp},
    {"GetOSBuildInfo", LuaGetOSBuildInfo},
    {"GetOSBuildVERSIONInfo", LuaGetOSBuildVERSIONInfo},
    {"HasSystemFeature", LuaAnswerFalse},
    {"HasTouchScreen", LuaAnswerFalse},
    {"HasMouse", LuaAnswerTrue},
    {"HasKeyboard", LuaAnswerTrue},
    {"HasAccelerometer", LuaAnswerFalse},
    {"HasDigitalPen", LuaAnswerFalse},
    {"GetDigitalPenValues", LuaNoOp},
    {"SetPenAxisInvert", LuaNoOp},
    {"GetPenAxisInvert", LuaAnswerZero},
    {"EnableOnscreenPen", LuaNoOp},
    {"EnableOffscreenPen", LuaNoOp},
    {"IsOnscreenPenEnabled", LuaAnswerFalse},
    {"IsOffscreenPenEnabled", LuaAnswerFalse},
    {"HasLibrary", LuaAnswerFalse},
    {"HasForcepad", LuaAnswerFalse},
    {"CreateForcepadRegion", LuaStandIn},
    {"ChangeForcepadRegionSize", LuaStandIn},
    {"DestroyForcepadRegion", LuaStandIn},
    {"Cockpit", LuaStandIn},
    {"GetCurrentVideoDriverName", LuaStandIn},
    {"GetCurrentAudioDriverName", LuaStandIn},
    {"GetVideoOptions", LuaStandIn},
    {"SetVideoOptions", LuaStandIn},
    {"GetVideoDrivers", LuaStandIn},
    {"SetVideoDriver", LuaStandIn},
    {"GetAudioDrivers", LuaStandIn},
    {"GetAudioOptions", LuaStandIn},
    {"SetAudioOptions", LuaStandIn},
    {"GetSignupOption", LuaGetSignupOption},
    {"GetUsernameOption", LuaGetUsernameOption},
    {"GetPasswordOption", LuaGetPasswordOption},
    {"SetPasswordOption", LuaSetPasswordOption},
    {"SetUsernameOption", LuaSetUsernameOption},
    {"SaveUsernameAndPassword", LuaSaveUsernameAndPassword},
    {"GetUsernameAndPassword", LuaAnswerFalse},
    {"GetUsernameAndPasswordExistence", LuaAnswerFalse},
    {"GetClipboardText", LuaStandIn},
    {"SetClipboardText", LuaStandIn},
    {"GSType", LuaGSType},
    {"GSOpenOverlay", LuaNoOp},
    {"GSIsEnabled", LuaAnswerFalse},
    {"GSIsLoggedIn", LuaAnswerFalse},
    {"GSGiveAchievement", LuaGSGiveAchievement},
    {"GSIdentity", LuaAnswerEmptyString},
    {"GSName", LuaAnswerEmptyString},
    {"GetCaptcha", LuaStandIn},
    {"CheckCaptcha", LuaStandIn},
    {"GKPoll", LuaStandIn},
    {"GKUpdateFrame", LuaStandIn},
    {"GKRenderFrame", LuaStandIn},
    {"GKBeginFrame", LuaStandIn},
    {"GKEndFrame", LuaStandIn},
    {"GKClearFrame", LuaStandIn},
    {"GKFlipFrame", LuaStandIn},
    {"GKProcessCommand", LuaStandIn},
    {"GKLoadCommands", LuaStandIn},
    {"GKSaveCfg", LuaStandIn},
    {"AddFXEffect", LuaStandIn},
    {"GetFXStringList", LuaStandIn},
    {"GetFXEffect", LuaStandIn},
    {"GetNativeLibDir", LuaNoOp},
    {nullptr, nullptr},
};

}  // namespace

// The third argument is a plain list of names here and a luaL_Reg table in the registration below,
// so the two helpers cannot be exchanged without changing the table's form as well.
void RegisterJoystickLibrary(lua_State* L) { RegisterStandInLibrary(L, "joystick", kJoystickFunctions); }
// The library's table stays on the Lua stack afterwards. A caller that registers many libraries in
// a row has to pop these tables or reserve room with luaL_checkstack, since Lua promises a C
// function only 20 free slots.
void RegisterGkInterfaceLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkinterface", kGkInterfaceFunctions); }

// The toolkit binding's stand-in: an empty table iup. Missing: the
// binding's start-up and shutdown (the table iup with its functions, the
// element creators and their callback registrations, the toolkit scripts,
// the binding's default state). What it opens exists in iuplua5/: the core
// functions (kIupluaCoreFunctions), the callback handlers
// (iupluaRegisterHandlers) and the key constants (iupluaRegisterKeys).
void OpenIupLibraries(lua_State* L) {
  // Each call makes a fresh table, so fields that scripts added to an earlier iup are no longer
  // reached through the global. Being empty, it lets scripts test for iup or add to it, but
  // reading an unset field gives nil and calling that raises a Lua error.
  lua_newtable(L);
  // Pops the table as it stores it, so the stack ends as it began.
  lua_setglobal(L, "iup");
}

// Takes the global away and then collects, and has to run while the state is still open. The order
// matters: as long as the global names the table, the collector counts it and what it holds as in
// use and would free none of it. Unlike OpenIupLibraries it may run with no iup set, since storing
// nil over nil changes nothing.
void CloseIupLibraries(lua_State* L) {
  lua_pushnil(L);
  lua_setglobal(L, "iup");
  // A full collection, not a step, so finalizers of userdata that only the iup table kept alive
  // run here instead of at some later time. Objects that a script still holds elsewhere, in
  // another global or the registry, survive this call.
  lua_gc(L, LUA_GCCOLLECT, 0);
}
