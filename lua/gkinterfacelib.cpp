// The table gkinterface as the Lua layer registers it: the mouse cursor,
// the account options and the platform's fixed answers. The session's
// functions of the table (the 3-D view, the level graphics, the input
// regions and modifier keys, the video and audio drivers and options, the
// clipboard, the captcha, the frame and the effects) belong to the client,
// which adds them right after InitLua (RegisterClientScriptFunctions).
#include "lua/accountoptions.h"
#include "lua/base/luaregister.h"
#include "lua/cursorlib.h"
#include "lua/fixedanswers.h"
#include "lua/platformanswers.h"
#include "lua/scriptlibraries.h"

namespace {

const luaL_Reg kGkInterfaceFunctions[] = {
    {"SetMouseCursor", LuaSetMouseCursor},
    {"SetMouseCursorIndexImage", LuaSetMouseCursorIndexImage},
    {"SetMouseCursorIndexColor", LuaSetMouseCursorIndexColor},
    {"SetMouseHotspot", LuaSetMouseHotspot},
    {"SetMouseSize", LuaSetMouseSize},
    {"ShowMouse", LuaShowMouse},
    {"HideMouse", LuaHideMouse},
    {"GetMousePosition", LuaGetMousePosition},
    {"resetovr", LuaNoOp},
    {"GetScreenOrientation", LuaAnswerZero},
    {"SetScreenOrientation", LuaNoOp},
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
    {"GetSignupOption", LuaGetSignupOption},
    {"GetUsernameOption", LuaGetUsernameOption},
    {"GetPasswordOption", LuaGetPasswordOption},
    {"SetPasswordOption", LuaSetPasswordOption},
    {"SetUsernameOption", LuaSetUsernameOption},
    {"SaveUsernameAndPassword", LuaSaveUsernameAndPassword},
    {"GetUsernameAndPassword", LuaAnswerFalse},
    {"GetUsernameAndPasswordExistence", LuaAnswerFalse},
    {"GSType", LuaGSType},
    {"GSOpenOverlay", LuaNoOp},
    {"GSIsEnabled", LuaAnswerFalse},
    {"GSIsLoggedIn", LuaAnswerFalse},
    {"GSGiveAchievement", LuaGSGiveAchievement},
    {"GSIdentity", LuaAnswerEmptyString},
    {"GSName", LuaAnswerEmptyString},
    {"GetNativeLibDir", LuaNoOp},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGkInterfaceLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkinterface", kGkInterfaceFunctions); }
