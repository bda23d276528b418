/*
 * Lets an element's ACTION and the scripts' click handlers take part in what an engine text entry
 * does with keys, characters and clicks. For an editing key or a typed character the engine edit
 * acts first, ACTION is then shown the resulting text, and IUP_IGNORE brings back the text and
 * caret saved before. Escape is the exception: ACTION is asked before the edit sees it. Since a
 * callback may destroy the widget, the lookup key and an ElementRef are taken beforehand and
 * checked with StillShows before the widget is touched again.
 */
#include "iup/gkiupedit.h"

#include <cstring>
#include <string>

#include "iup/elementref.h"
#include "iup/iup.h"
#include "iup/iupluacall.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koshow.h"

namespace {

constexpr int32_t kDoubleClick = 0x800000;
constexpr int32_t kClickModifier = 0x10000000;

// The keys that reach ACTION after the edit moved the caret or changed the
// text: Backspace, the navigation keys, Delete and the D-pad.
bool IsActionKey(int32_t key) {
  // The range tests rely on the key codes from KEY_PAGEUP to KEY_DOWN, and from KEY_PAD_UP to
  // KEY_PAD_RIGHT, lying next to each other.
  return key == KEY_BACKSPACE || (key >= KEY_PAGEUP && key <= KEY_DOWN) || key == KEY_DELETE ||
         (key >= KEY_PAD_UP && key <= KEY_PAD_RIGHT);
}

// The gamepad's A and its Enter: they act on a writable edit.
bool IsPadPress(int32_t key) { return key == KEY_PAD_A || key == KEY_PAD_ENTER; }

// Whether the widget (by its lookup key) still shows the element: a callback
// may have destroyed either, and then nothing of them may be touched.
bool StillShows(const void* widgetKey, const ElementRef& element) {
  Ihandle* e = element.Get();
  // A live element is not enough: it may have been given another widget, so the key must still
  // lead to the same one.
  return e && koFindElement(widgetKey) == e;
}

int CallAction(Icallback action, Ihandle* element, int32_t code, const char* text) {
  const Ivalue args[] = {Ivalue::Int(code), Ivalue::String(text)};
  return action(element, std::span<const Ivalue>(args));
}

// Calls the function iup.<name> with the element's Lua object and the
// values pushed by pushRest (how many it pushed); answers fallback when the
// element has no state or there is no such function.
template <class PushRest>
int CallScriptHandler(Ihandle* element, const char* name, int fallback, PushRest pushRest) {
  lua_State* L = iupluaElementState(element);
  if (!L || !lua_checkstack(L, 8)) return fallback;
  const int top = lua_gettop(L);
  if (!iupluaPushIup(L)) return fallback;
  iupluaPushField(L, -1, name);
  // Taking the iup table out from under the field leaves the function on top, where the test and
  // the call expect it.
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    return fallback;
  }
  iupluaPushObject(L, element);
  const int extra = pushRest(L);
  // The element's object is the first argument, hence the 1: editclickhandler gets two arguments,
  // dblclickhandler one.
  iupluaCall(L, 1 + extra, 1, name);
  // The answer is read before the stack is cut back to its old height, which removes it.
  const int result = iupluaGetResult(L);
  lua_settop(L, top);
  return result;
}

}  // namespace

const char* GKiupEdit::ActionText() const { return protectedText ? kProtectedText : Text(); }

void GKiupEdit::Restore(const std::string& text, int32_t caret) {
  SetText(text.c_str());
  // The caret goes in after the text because it is a position within it.
  SetProperty(WNDPROP_CARET, &caret);
  UpdateCaret();
}

int32_t GKiupEdit::GetProperty(int32_t property, void* out) {
  if (property == WNDPROP_TEXT && protectedText && out) {
    const char* shown = Length() ? kProtectedText : "";
    // What is copied out is the pointer to a constant string, not its characters, so the reader
    // has nothing to free.
    std::memcpy(out, &shown, sizeof shown);
    return WNDPROPTYPE_STRING;
  }
  return GKEdit::GetProperty(property, out);
}

int GKiupEdit::CallClickHandler(Ihandle* element, int32_t code) {
  const int result = CallScriptHandler(element, "editclickhandler", IUP_CONTINUE, [code](lua_State* L) {
    lua_pushnumber(L, code);
    return 1;
  });
  return result == IUP_DEFAULT ? IUP_DEFAULT : IUP_CONTINUE;
}

int GKiupEdit::CallDoubleClickHandler(Ihandle* element) {
  return CallScriptHandler(element, "dblclickhandler", 1, [](lua_State*) { return 0; });
}

int GKiupEdit::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  const void* widgetKey = koWidgetKey(this);
  Ihandle* element = koFindElement(widgetKey);
  const ElementRef shown(element);
  Icallback action = element ? koGetCallback(element, "ACTION") : nullptr;
  if (action && pressed && (IsActionKey(key) || (!readOnly && IsPadPress(key)))) {
    const std::string saved = Text();
    const int32_t caret = Caret();
    // The edit changes first so that ACTION can judge the outcome: Backspace at the end of "abc"
    // calls it with "ab", and IUP_IGNORE puts "abc" and the old caret back.
    const int handled = GKEdit::HandleKey(key, pressed, mods);
    const std::string text = ActionText();
    const int result = CallAction(action, element, key, text.c_str());
    // From here on the widget may be gone, so only the local result is used.
    if (!StillShows(widgetKey, shown)) return handled;
    if (result == IUP_IGNORE) Restore(saved, caret);
    if (result == IUP_CLOSE) koCloseDialog(this);
    return handled;
  }
  if (action && !pressed && (flags & WNDFLAG_LONGPRESS)) {
    // A release while the long-press flag is set is reported with a null text, which ACTION must
    // expect. Its answer is ignored.
    CallAction(action, element, key, nullptr);
    return 1;
  }
  if (element && !action && pressed && IsPadPress(key) && IsEnabled() && !readOnly) {
    const int result = CallClickHandler(element, key);
    // IUP_DEFAULT means the script dealt with the press; otherwise the engine edit gets the key as
    // well.
    if (result == IUP_DEFAULT) return result;
    if (!StillShows(widgetKey, shown)) return 1;
  }
  return GKEdit::HandleKey(key, pressed, mods);
}

int GKiupEdit::HandleChar(int32_t code) {
  const void* widgetKey = koWidgetKey(this);
  Ihandle* element = koFindElement(widgetKey);
  const ElementRef shown(element);
  Icallback action = element ? koGetCallback(element, "ACTION") : nullptr;
  // A protected edit does not offer typed characters to ACTION at all, so the script can't collect
  // the text as it is entered.
  if (!action || protectedText) {
    GKEdit::HandleChar(code);
    return 1;
  }
  if (code == KEY_ESCAPE) {
    const std::string text = Text();
    const int result = CallAction(action, element, code, text.c_str());
    // Nothing has changed yet, so a refusal needs no Restore: the edit just doesn't get the
    // Escape.
    if (!StillShows(widgetKey, shown) || result == IUP_IGNORE) return 1;
    if (result == IUP_CLOSE) {
      koCloseDialog(this);
      return 1;
    }
    GKEdit::HandleChar(code);
    return 1;
  }
  const std::string saved = Text();
  const int32_t caret = Caret();
  GKEdit::HandleChar(code);
  const std::string text = Text();
  const int result = CallAction(action, element, code, text.c_str());
  if (!StillShows(widgetKey, shown)) return 1;
  if (result == IUP_IGNORE) Restore(saved, caret);
  if (result == IUP_CLOSE) koCloseDialog(this);
  return 1;
}

int GKiupEdit::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  Ihandle* element = koFindElement(koWidgetKey(this));
  if (code & kDoubleClick) return CallDoubleClickHandler(element);
  // A click is the release of the left button over an enabled edit; the press goes to the engine
  // edit below. The script's answer does not matter here, and the release is reported as handled.
  if ((code & MOUSE_LEFT) && !(code & MOUSE_PRESSED) && IsEnabled() && HitTest(px, py)) {
    CallClickHandler(element, MOUSE_LEFT | (mods & kClickModifier));
    return IUP_DEFAULT;
  }
  return GKEdit::HandleMouseButton(code, px, py, mods);
}
