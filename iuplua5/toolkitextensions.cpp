/*
 * Hands the script layer its radar functions and the toolkit's open and close by filling four
 * fields of a structure the caller owns. Nothing is registered or opened here; the function
 * addresses are only stored.
 */
#include "iuplua5/toolkitextensions.h"

#include <iterator>

#include "iuplua5/iupluaopen.h"
#include "iuplua5/radarlua.h"

namespace {

// Each row pairs a table name and a function name with the C function behind them. The array has
// static storage, so the pointer handed out stays valid after the call.
const ScriptTableRow kHudRows[] = {
    {"Game", "Storm", LuaGameStorm},
    {"radar", "SetHUDIcon", LuaRadarSetHUDIcon},
    {"radar", "SetAimDirIconSize", LuaRadarSetAimDirIconSize},
    {"radar", "SetAimDirIcon", LuaRadarSetAimDirIcon},
    {"radar", "SetAimDirIconColor", LuaRadarSetAimDirIconColor},
    {"radar", "SetWormholeIconSize", LuaRadarSetWormholeIconSize},
    {"radar", "SetNavpointFontHeight", LuaRadarSetNavpointFontHeight},
    {"radar", "SetNavDestinationArrowIconSize", LuaRadarSetNavDestinationArrowIconSize},
    {"radar", "SetDestArrows", LuaRadarSetDestArrows},
    {"radar", "GetNearestObjectDistance", LuaRadarGetNearestObjectDistance},
    {"radar", "AddAWACS", LuaRadarAddAWACS},
    {"radar", "RemoveAWACS", LuaRadarRemoveAWACS},
    {"radar", "ClearAWACS", LuaRadarClearAWACS},
    {"radar", "SetRadarSelection", LuaRadarSetRadarSelection},
    {"radar", "SetRadarSelectionByPoint", LuaRadarSetRadarSelectionByPoint},
    {"radar", "GetRadarSelectionID", LuaRadarGetRadarSelectionID},
    {"radar", "SetFriendlyStatus", LuaRadarSetFriendlyStatus},
    {"radar", "ClearFriendlyStatus", LuaRadarClearFriendlyStatus},
    {"radar", "ShowRadar", LuaRadarShowRadar},
    {"radar", "HideRadar", LuaRadarHideRadar},
    {"radar", "Show3000mNavpoint", LuaRadarShow3000mNavpoint},
    {"radar", "Hide3000mNavpoint", LuaRadarHide3000mNavpoint},
    {"radar", "SetSelColor", LuaRadarSetSelColor},
    {"radar", "IsObjectOccluded", LuaRadarIsObjectOccluded},
    {"radar", "SetViewport", LuaRadarSetViewport},
};

}  // namespace

void AddToolkitScriptExtensions(ScriptExtensions& extensions) {
  extensions.hudRows = kHudRows;
  // The pointer carries no length, so the count comes from the array itself and follows when a row
  // is added or removed.
  extensions.hudRowCount = std::size(kHudRows);
  extensions.openToolkit = OpenIupLibraries;
  extensions.closeToolkit = CloseIupLibraries;
}
