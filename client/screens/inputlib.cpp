// gkinterface's input functions: mouse capture, the modifier keys, the
// touch, trackpad and force-pad regions, touch mode and d-pad mode.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "client/base/commandfile.h"
#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "client/input/keyboardlayout.h"
#include "client/screens/inputlibs.h"
#include "client/screens/sessionflags.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

// A loose number as a float, finite values beyond a float's range held at
// its largest.
float RectValue(lua_State* L, int index) {
  // An absent argument, or one that is no number, reads as 0.
  const double value = lua_tonumber(L, index);
  // NaN has to leave before the next line: fmin and fmax drop a NaN operand, so it would come out
  // as FLT_MAX. Infinities do go through that line and are held at the largest float.
  if (std::isnan(value)) return NAN;
  return static_cast<float>(std::fmax(-FLT_MAX, std::fmin(FLT_MAX, value)));
}

int CaptureMouse(lua_State* L) {
  GKGL* driver = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  // Lua truth decides: no argument, nil or false releases the mouse, and any number, even 0,
  // captures it.
  if (driver) driver->SetMouseCapture(lua_toboolean(L, 1) ? 1 : 0);
  return 0;
}

int PushModifier(lua_State* L, uint32_t bit) {
  // The keyboard and the mouse each keep their own modifier word. Joining them makes a key count
  // as down when either word has its bit.
  const uint32_t words = static_cast<uint32_t>(LastKeyModifiers()) | static_cast<uint32_t>(LastMouseModifiers());
  lua_pushboolean(L, (words & bit) != 0);
  return 1;
}

int IsShiftKeyDown(lua_State* L) { return PushModifier(L, kModifierShift); }
int IsCtrlKeyDown(lua_State* L) { return PushModifier(L, kModifierControl); }
int IsAltKeyDown(lua_State* L) { return PushModifier(L, kModifierAlt); }

using RegionList = TouchRegionList InputManager::*;

// The 14 arguments: names, command, five flags, value, rectangle, priority.
// A priority that is there and not nil must be a number.
int CreateRegion(lua_State* L, RegionList list) {
  // The priority is checked before the manager is looked up, so a wrong one raises its error even
  // when there is no manager. The remaining arguments are read leniently and raise none.
  const int32_t priority = lua_isnoneornil(L, 14) ? 0 : ClampToInt32(luaL_checknumber(L, 14));
  InputManager* input = TheInputManager;
  // The script gets no value at all here, which it sees as nil instead of an id.
  if (!input) return 0;
  // Booleans need their own branch, as lua_tonumber would read true as 0. This way true gives 1
  // and false gives 0.
  const int32_t value = lua_type(L, 9) == LUA_TBOOLEAN ? lua_toboolean(L, 9) : ClampToInt32(lua_tonumber(L, 9));
  const float rect[4] = {RectValue(L, 10), RectValue(L, 11), RectValue(L, 12), RectValue(L, 13)};
  // Only new touch regions follow the default that ChangeTouchRegionDiscVisibility can change;
  // trackpad and force-pad regions are passed true.
  const bool disc = list == &InputManager::TouchRegions ? input->m_touchDiscDefault != 0 : true;
  // lua_tostring gives null for an argument that is neither a string nor a number. The strings
  // belong to Lua and are sure to last only while the arguments are on the stack.
  const int id = input->AddTouchRegion(lua_tostring(L, 1), lua_tostring(L, 2), lua_tostring(L, 3), lua_toboolean(L, 4),
                                       lua_toboolean(L, 5), lua_toboolean(L, 6), lua_toboolean(L, 7),
                                       lua_toboolean(L, 8), value, rect, priority, input->*list, disc);
  // Scripts pass this id back as the first argument of the matching change and destroy functions.
  lua_pushnumber(L, id);
  return 1;
}

int ChangeRegionSize(lua_State* L, RegionList list) {
  InputManager* input = TheInputManager;
  if (!input) return 0;
  // The rectangle is passed on as a whole: a script must give all four values even to change one,
  // since a missing one reads as 0.
  const float rect[4] = {RectValue(L, 2), RectValue(L, 3), RectValue(L, 4), RectValue(L, 5)};
  // The id is used together with the list chosen by the wrapper, so it must come from the create
  // function of the same kind of region.
  input->ChangeTouchRegionSize(LenientInt32(L, 1), input->*list, rect);
  return 0;
}

int DestroyRegion(lua_State* L, RegionList list) {
  InputManager* input = TheInputManager;
  if (input) input->RemoveTouchRegion(LenientInt32(L, 1), input->*list, input->m_noArgs);
  return 0;
}

// The nine wrappers differ only in the list they name. A pointer to member is used because it
// needs no object: it is applied to whichever input manager exists at the time of the call.
int CreateTouchRegion(lua_State* L) { return CreateRegion(L, &InputManager::TouchRegions); }
int CreateTrackpadRegion(lua_State* L) { return CreateRegion(L, &InputManager::TrackpadRegions); }
int CreateForcepadRegion(lua_State* L) { return CreateRegion(L, &InputManager::ForcepadRegions); }
int ChangeTouchRegionSize(lua_State* L) { return ChangeRegionSize(L, &InputManager::TouchRegions); }
int ChangeTrackpadRegionSize(lua_State* L) { return ChangeRegionSize(L, &InputManager::TrackpadRegions); }
int ChangeForcepadRegionSize(lua_State* L) { return ChangeRegionSize(L, &InputManager::ForcepadRegions); }
int DestroyTouchRegion(lua_State* L) { return DestroyRegion(L, &InputManager::TouchRegions); }
int DestroyTrackpadRegion(lua_State* L) { return DestroyRegion(L, &InputManager::TrackpadRegions); }
int DestroyForcepadRegion(lua_State* L) { return DestroyRegion(L, &InputManager::ForcepadRegions); }

// Id -1 changes every touch region and the default for new ones.
int ChangeTouchRegionDiscVisibility(lua_State* L) {
  InputManager* input = TheInputManager;
  // Only the lowest bit of the second argument counts, so 1 and 3 show the disc while 0 and 2 hide
  // it.
  if (input) input->ChangeTouchRegionDiscVisibility(LenientInt32(L, 1), (LenientInt32(L, 2) & 1) != 0);
  return 0;
}

int IsTouchModeEnabled(lua_State* L) {
  InputManager* input = TheInputManager;
  lua_pushboolean(L, input && input->m_touchMode);
  return 1;
}

// This client has no touch screen: asking for touch mode turns it off, and
// the settings are saved with that.
int EnableTouchMode(lua_State*) {
  if (InputManager* input = TheInputManager) input->m_touchMode = 0;
  // The flag is raised even without an input manager, so the configuration counts as changed after
  // every call.
  ConfigDirty = true;
  return 0;
}

int SetDpadMode(lua_State* L) {
  g_dpad_mode = lua_toboolean(L, 1) ? 1 : 0;
  // The state is cleared on every call, even when the mode stays the same, so nothing recorded
  // before the call carries over into the mode now set.
  g_dpad_state = 0;
  return 0;
}

// Each row ties the name scripts use in gkinterface to its function. A function without a row
// cannot be reached from scripts, since all of them are local to this file.
const luaL_Reg kInputFunctions[] = {
    {"CaptureMouse", CaptureMouse},
    {"IsShiftKeyDown", IsShiftKeyDown},
    {"IsCtrlKeyDown", IsCtrlKeyDown},
    {"IsAltKeyDown", IsAltKeyDown},
    {"CreateTrackpadRegion", CreateTrackpadRegion},
    {"ChangeTrackpadRegionSize", ChangeTrackpadRegionSize},
    {"DestroyTrackpadRegion", DestroyTrackpadRegion},
    {"CreateTouchRegion", CreateTouchRegion},
    {"ChangeTouchRegionSize", ChangeTouchRegionSize},
    {"ChangeTouchRegionDiscVisibility", ChangeTouchRegionDiscVisibility},
    {"DestroyTouchRegion", DestroyTouchRegion},
    {"IsTouchModeEnabled", IsTouchModeEnabled},
    {"EnableTouchMode", EnableTouchMode},
    {"SetDpadMode", SetDpadMode},
    {"CreateForcepadRegion", CreateForcepadRegion},
    {"ChangeForcepadRegionSize", ChangeForcepadRegionSize},
    {"DestroyForcepadRegion", DestroyForcepadRegion},
};

}  // namespace

void RegisterInputScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kInputFunctions) RegisterInTable(L, "gkinterface", row.name, row.func);
}
