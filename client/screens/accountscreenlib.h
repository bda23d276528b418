#pragma once
// gkinterface's functions for the account screens and the cockpit switch:
// GetClipboardText and SetClipboardText over the current graphics driver,
// GetCaptcha (draws a six-character code into the texture "_captchaImg")
// and CheckCaptcha, and Cockpit (the display flag, or loading a model). Put
// into a Lua state once InitLua has made it. Game thread only.
#include <lua.hpp>
#include <string>

void RegisterAccountScreenScriptFunctions(lua_State* L);

// The name of the captcha's render-target texture.
inline constexpr const char* kCaptchaTextureName = "_captchaImg";

// The captcha code drawn last; empty before the first GetCaptcha.
const std::string& CaptchaCode();
// Forgets the code (the state of a fresh run).
void ClearCaptchaCode();
