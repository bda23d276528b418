// The functions of the table iup over showing, layout and animation, focus,
// capture and input, messages, fonts, the version and the main loop.
#include <algorithm>
#include <string>
#include <vector>

#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gkwnd.h"
#include "iup/elementref.h"
#include "iup/imessage.h"
#include "iup/ipredefined.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/kofocus.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/koshow.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"

namespace {

// The text editor of iup.GetText works on a private buffer of at least this
// many bytes, so a script's text may grow while edited.
constexpr size_t kGetTextBufferSize = 10240;
// Far past any virtual-screen coordinate a script may mean.
constexpr int32_t kMaxScreenCoordinate = 1 << 24;

// A missing or non-numeric argument raises a Lua error and does not return here. The double goes
// through ClampToInt32 because a plain cast of an out-of-range value is undefined in C++.
int32_t CheckInt(lua_State* L, int n) { return ClampToInt32(luaL_checknumber(L, n)); }

int PushHandle(lua_State* L, Ihandle* element) {
  iupluaPushIhandle(L, element);
  return 1;
}

// Returns the count of Lua results, not the value, so a binding can end with "return
// PushInt(...)".
int PushInt(lua_State* L, int value) {
  lua_pushinteger(L, value);
  return 1;
}

int Show(lua_State* L) { return PushInt(L, IupShow(iupluaCheckIhandle(L, 1))); }

int ShowXY(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  // Read into a local first: C++ does not fix the order in which call arguments are evaluated, and
  // this way a bad x is reported before a bad y.
  const int x = CheckInt(L, 2);
  return PushInt(L, IupShowXY(element, x, CheckInt(L, 3)));
}

int Hide(lua_State* L) { return PushInt(L, koHide(iupluaCheckIhandle(L, 1))); }

// Both coordinates are checked before the type, so a bad one raises an error for every kind of
// element. The result is 0 for a dialog or menu and 1 for anything else, which is left alone.
int Popup(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  const int x = CheckInt(L, 2);
  const int y = CheckInt(L, 3);
  if (element->type == DIALOG_) {
    koPopup(element, x, y);
    return PushInt(L, 0);
  }
  if (element->type == MENU_) {
    koPopupMenu(element, x, y);
    return PushInt(L, 0);
  }
  return PushInt(L, 1);
}

int Map(lua_State* L) { return PushInt(L, IupMap(iupluaCheckIhandle(L, 1))); }

int Refresh(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  Ihandle* dialog = IupGetDialog(element);
  // Any element of a dialog refreshes the whole dialog; one that is in no dialog, or whose dialog
  // has no native window yet, is passed over silently.
  if (dialog && dialog->native) IupRefresh(dialog);
  return 0;
}

// The band is bounded to coordinates far past any screen, so the native
// layer's arithmetic on it cannot overflow.
int ForceControlVisible(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  // With a limit of 16777216 on either side, a top of 20000000 becomes 16777216, and bottom minus
  // top stays within 33554432.
  const int top = std::clamp(CheckInt(L, 2), -kMaxScreenCoordinate, kMaxScreenCoordinate);
  const int bottom = std::clamp(CheckInt(L, 3), -kMaxScreenCoordinate, kMaxScreenCoordinate);
  return PushInt(L, koScrollIntoView(element, top, bottom));
}

int EndForceControlVisible(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  // Without a widget there is no parent chain to climb, so the answer is 1.
  if (!element->native) return PushInt(L, 1);
  GKWnd* root = element->native;
  while (root->parent) root = root->parent;
  float x = 0, y = 0;
  // The outermost widget moves only if a position was saved; the answer is 0 either way.
  if (koSavedScrollPosition(&x, &y)) root->SetPosition(x, y);
  return PushInt(L, 0);
}

int Animate(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  int32_t rect[8];
  // Arguments 2 to 9 fill rect[0] to rect[7]. A nil or absent one becomes kKoAnimateCurrent, while
  // any other non-number raises an error.
  for (int i = 0; i < 8; ++i) rect[i] = lua_isnoneornil(L, i + 2) ? kKoAnimateCurrent : CheckInt(L, i + 2);
  const int32_t duration = LenientInt32(L, 10);
  const int32_t easing = LenientInt32(L, 11);
  koAnimate(element, rect[0], rect[1], rect[2], rect[3], rect[4], rect[5], rect[6], rect[7],
            static_cast<uint32_t>(duration), easing);
  return 0;
}

int SetDefaultFontSize(lua_State* L) {
  koSetDefaultFontSize(static_cast<float>(LooseNumber(L, 1)));
  return 0;
}

int SetFocus(lua_State* L) {
  // Tested rather than checked: when this gives null, the focus is left alone and null is pushed.
  Ihandle* element = iupluaTestIhandle(L, 1);
  return PushHandle(L, element ? koSetFocus(element) : nullptr);
}

int GetFocus(lua_State* L) { return PushHandle(L, koElementOfTarget(FocusTarget)); }

// Both directions move forward: the scripts rely on it.
int NextField(lua_State* L) {
  Ihandle* next = koNextFocusable(iupluaCheckIhandle(L, 1));
  // The reference is taken before the focus moves, because a raw pointer could not tell afterwards
  // whether the element still exists.
  const ElementRef focused(next);
  if (next) koSetFocus(next);
  // Its focus callbacks may have destroyed it.
  return PushHandle(L, focused.Get());
}

int SetCapture(lua_State* L) { return PushHandle(L, koSetCapture(iupluaCheckIhandle(L, 1))); }
int GetCapture(lua_State* L) { return PushHandle(L, koElementOfTarget(CaptureTarget)); }

int ReleaseCapture(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  // A mapped element passes the request to its own widget; only an unmapped one falls back to the
  // current capture holder, if there is one.
  if (element->native)
    element->native->ReleaseCapture();
  else if (CaptureTarget)
    CaptureTarget->ReleaseCapture();
  return 0;
}

// An owner that is the element's own widget or whose owners lead back to it
// is refused where every owner is set (CmdOwnerRef), with one logged line.
int SetOwner(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  Ihandle* owner = iupluaCheckIhandle(L, 2);
  // Ownership links widgets, not elements, so nothing is kept for later if either side is still
  // unmapped.
  if (element->native && owner->native) element->native->owner = owner->native;
  return 0;
}

// 1 when the status text holds the letter at the position, else nil.
int StatusLetter(lua_State* L, size_t position, char letter) {
  size_t length = 0;
  const char* status = luaL_checklstring(L, 1, &length);
  // The length is tested before the read, so a short text gives nil. For "S 1", isshift and
  // isbutton1 answer 1, iscontrol finds a blank and isbutton2 is past the end.
  if (position < length && status[position] == letter) return PushInt(L, 1);
  lua_pushnil(L);
  return 1;
}

int IsShift(lua_State* L) { return StatusLetter(L, 0, 'S'); }
int IsControl(lua_State* L) { return StatusLetter(L, 1, 'C'); }
int IsButton1(lua_State* L) { return StatusLetter(L, 2, '1'); }
int IsButton2(lua_State* L) { return StatusLetter(L, 3, '2'); }
int IsButton3(lua_State* L) { return StatusLetter(L, 4, '3'); }
int IsDouble(lua_State* L) { return StatusLetter(L, 5, 'D'); }

int XCode(lua_State* L) { return PushInt(L, ClampToInt32(luaL_checknumber(L, 1)) | 256); }
// Answers 256 or 0, and 0 counts as true in Lua, so scripts must compare the result. xCODE(65) is
// 321, which gives 256 here; plain 65 gives 0.
int IsXKey(lua_State* L) { return PushInt(L, ClampToInt32(luaL_checknumber(L, 1)) & 256); }

int Message(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  IupMessage(title, luaL_checkstring(L, 2));
  return 0;
}

int GetText(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  // A Lua string must not be edited in place, hence the copy. A text of 5 bytes gets 10240, one of
  // 20000 gets 20001, and the zero fill supplies the terminator. The arguments are checked
  // earlier, so their errors cannot skip the vector's destructor.
  std::vector<char> buffer(std::max(length + 1, kGetTextBufferSize), '\0');
  std::copy(text, text + length, buffer.begin());
  return PushInt(L, IupGetText(title, buffer.data(), buffer.size()));
}

int Help(lua_State* L) {
  luaL_checkstring(L, 1);
  return 0;
}

int MapFont(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushnil(L);
  return 1;
}

int Version(lua_State* L) {
  lua_pushliteral(L, "2.4.0");
  return 1;
}

// The same version as the text in Version; change both together.
int VersionNumber(lua_State* L) { return PushInt(L, 204000); }
int Nothing(lua_State*) { return 0; }

}  // namespace

// RegisterAll gives names with one function the same Lua value, so iup.PreviousField equals
// iup.NextField. A name added here also changes the total that kIupluaFunctionCount states.
const luaL_Reg kIupluaShowFunctions[] = {
    {"Flush", Nothing},
    {"Version", Version},
    {"GetFocus", GetFocus},
    {"GetCapture", GetCapture},
    {"Help", Help},
    {"Hide", Hide},
    {"LoopStep", Nothing},
    {"MainLoop", Nothing},
    {"Map", Map},
    {"MapFont", MapFont},
    {"Message", Message},
    {"GetText", GetText},
    {"NextField", NextField},
    {"Popup", Popup},
    {"PreviousField", NextField},
    {"isbutton1", IsButton1},
    {"isbutton2", IsButton2},
    {"isbutton3", IsButton3},
    {"isshift", IsShift},
    {"iscontrol", IsControl},
    {"isdouble", IsDouble},
    {"SetOwner", SetOwner},
    {"VersionNumber", VersionNumber},
    {"SetFocus", SetFocus},
    {"SetCapture", SetCapture},
    {"ReleaseCapture", ReleaseCapture},
    {"Show", Show},
    {"Refresh", Refresh},
    {"ShowXY", ShowXY},
    {"UnMapFont", MapFont},
    {"xCODE", XCode},
    {"isxkey", IsXKey},
    {"SetDefaultFontSize", SetDefaultFontSize},
    {"Animate", Animate},
    {"EndForceControlVisible", EndForceControlVisible},
    {"ForceControlVisible", ForceControlVisible},
    {nullptr, nullptr},
};
