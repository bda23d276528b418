// Drag and drop between the toolkit's elements.
#include "iup/kodrag.h"

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/lastinput.h"
#include "iup/komap.h"
#include "iup/komaps.h"

namespace {

struct Drag {
  bool active = false;
  const void* source = nullptr;
  const void* target = nullptr;
  int32_t effects = 0;
  int reference = LUA_NOREF;
  lua_State* L = nullptr;
  // Goes up as a drag starts or is forgotten: a drag that ended while its
  // last callbacks ran tells by it whether a new one has begun meanwhile.
  uint64_t serial = 0;
  // The drag's callbacks running now. A box one of them asks runs a loop
  // whose input is the box's: were it fed to the drag, the box's own click
  // would be asked about again and taken as the drop on the box.
  int asking = 0;
};

// The one drag of the native layer.
Drag& State() {
  static Drag drag;
  return drag;
}

// One of the drag's callbacks runs for as long as it lives; a drag begun
// or forgotten meanwhile starts its own count.
class Asking {
 public:
  Asking() : m_serial(State().serial) { ++State().asking; }
  ~Asking() {
    Drag& d = State();
    if (d.serial == m_serial && d.asking > 0) --d.asking;
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

 private:
  uint64_t m_serial;
};

void ReleaseReference() {
  Drag& d = State();
  if (d.reference != LUA_NOREF && d.L) luaL_unref(d.L, LUA_REGISTRYINDEX, d.reference);
  d.reference = LUA_NOREF;
}

// A target's answer counts when it is not negative and shares a bit with
// the allowed effects; otherwise, and without element or callback, 1.
int EffectRule(Ihandle* element, const char* name, int32_t effects, std::initializer_list<Ivalue> args) {
  if (!element || !koGetCallback(element, name)) return 1;
  const Asking asking;
  const int answer = koCallback(element, name, args);
  return answer >= 0 && (answer & effects) ? answer : 1;
}

int CursorOf(int effect) {
  switch (effect) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    default:
      return -1;
  }
}

// The source's feedback for the effect; without its own (answer 1) the
// software cursor shows the effect while the drag runs.
int Feedback(int effect) {
  Ihandle* source = koFindElement(State().source);
  if (!source) return effect;
  int answer = 0;
  if (koGetCallback(source, "GIVEFEEDBACK_CB")) {
    const Asking asking;
    answer = koCallback(source, "GIVEFEEDBACK_CB", {Ivalue::Int(effect)});
  }
  if (answer != 1 && State().active && g_mouse_cursor) g_mouse_cursor->SelectCursor(CursorOf(effect));
  return answer;
}

int Over(float x, float y, int32_t keyState) {
  Drag& d = State();
  return d.target ? EffectRule(koFindElement(d.target), "DRAGOVER_CB", d.effects,
                               {Ivalue::Double(x), Ivalue::Double(y), Ivalue::Int(keyState), Ivalue::Int(d.effects)})
                  : 1;
}

void Leave(const void* target) {
  const Asking asking;
  if (Ihandle* element = koFindElement(target)) koCallback(element, "DRAGLEAVE_CB");
}

// The drag's button was let go while a box its callbacks asked waited: the
// release was the box's, but the drag hears that it happened once the
// callbacks are done, so it ends (or goes on) as the source says, not at
// some later press.
void HearMissedRelease(bool heldBefore, float x, float y) {
  Drag& d = State();
  if (!heldBefore || !d.active || d.asking > 0 || (g_last_input.mouseCode & 1)) return;
  koDragButton(x, y, g_last_input.mouseCode | g_last_input.keyModifiers);
}

void RestoreCursor() {
  if (g_mouse_cursor && g_mouse_cursor->ImageCount() > 0) g_mouse_cursor->SelectCursor(0);
}

// A drag whose end is decided: it is over at once (idle, no source or
// target), so that no more input reaches it while the callbacks of its end
// run (a DROP_CB may ask first with a modal box answered by the pointer);
// what the result needs is kept here, and the reference stays held while
// those callbacks run, as the callback handed it on may still look it up.
struct Ending {
  const void* source;
  const void* target;
  int32_t effects;
  int reference;
  uint64_t serial;
};

Ending MarkOver() {
  Drag& d = State();
  const Ending ending{d.source, d.target, d.effects, d.reference, d.serial};
  d.active = false;
  d.source = nullptr;
  d.target = nullptr;
  RestoreCursor();
  return ending;
}

// The end of a drag after a drop or cancel answer: the source hears the
// result once, unless a new drag began while the end's callbacks ran
// (which released this one's reference) or the state was forgotten. The
// reference is released before the source hears the result, so a drag the
// source starts from its callback is its own.
void End(const Ending& ending, int result) {
  Drag& d = State();
  if (d.serial != ending.serial) return;
  ReleaseReference();
  if (Ihandle* element = koFindElement(ending.source)) koCallback(element, "DRAGRESULT_CB", {Ivalue::Int(result)});
  if (!d.active) RestoreCursor();
}

}  // namespace

bool koDragInProgress() {
  const Drag& d = State();
  return d.active && d.asking == 0;
}

int koStartDrag(lua_State* L, int reference, const void* sourceId, int32_t effects) {
  ReleaseReference();
  Drag& d = State();
  ++d.serial;
  d.asking = 0;
  d.active = true;
  d.L = L;
  d.reference = reference;
  d.source = sourceId;
  d.effects = effects;
  d.target = nullptr;
  const float x = g_mouse_cursor ? g_mouse_cursor->CursorX() : 0.0f;
  const float y = g_mouse_cursor ? g_mouse_cursor->CursorY() : 0.0f;
  koDragMotion(x, y, g_last_input.mouseCode | g_last_input.keyModifiers);
  return 1;
}

void koDragMotion(float x, float y, int32_t keyState) {
  Drag& d = State();
  if (!d.active || d.asking > 0) return;
  const bool held = (g_last_input.mouseCode & 1) != 0;
  GKWnd* window = FindWindowAtPoint(x, y);
  const void* id = window ? koWidgetKey(window) : nullptr;
  int effect = 1;
  if (id == d.target) {
    effect = Over(x, y, keyState);
  } else {
    const void* old = d.target;
    d.target = id;
    if (old) Leave(old);
    if (id && d.active)
      effect = EffectRule(koFindElement(id), "DRAGENTER_CB", d.effects,
                          {Ivalue::Reference(d.reference), Ivalue::Double(x), Ivalue::Double(y), Ivalue::Int(keyState),
                           Ivalue::Int(d.effects)});
  }
  if (d.active && d.source) Feedback(effect);
  HearMissedRelease(held, x, y);
}

int koDragButton(float x, float y, int32_t keyState) {
  Drag& d = State();
  if (!d.active) return 0;
  // A box a callback asked waits: this input is the box's.
  if (d.asking > 0) return 1;
  Ihandle* source = koFindElement(d.source);
  int answer = 1;
  if (source && koGetCallback(source, "QUERYCONTINUEDRAG_CB")) {
    const Asking asking;
    answer = koCallback(source, "QUERYCONTINUEDRAG_CB", {Ivalue::Int(0), Ivalue::Int(keyState)});
    if (answer < 0) answer = 1;
  }
  if (!d.active) return 0;
  switch (answer) {
    case 1: {
      const int effect = Over(x, y, keyState);
      const int shown = d.active && d.source ? Feedback(effect) : effect;
      HearMissedRelease((keyState & 1) != 0, x, y);
      return shown;
    }
    case 2: {
      const Ending ending = MarkOver();
      const int result = ending.target
                             ? EffectRule(koFindElement(ending.target), "DROP_CB", ending.effects,
                                          {Ivalue::Reference(ending.reference), Ivalue::Double(x), Ivalue::Double(y),
                                           Ivalue::Int(keyState), Ivalue::Int(ending.effects)})
                             : 1;
      End(ending, result);
      return 0;
    }
    case 3: {
      const Ending ending = MarkOver();
      if (ending.target) Leave(ending.target);
      End(ending, 1);
      return 0;
    }
    default:
      return answer;
  }
}

void koCancelDragDrop() {
  Drag& d = State();
  if (!d.active) return;
  const Ending ending = MarkOver();
  if (ending.target) Leave(ending.target);
  End(ending, 1);
}

void koForgetDrag(lua_State* L) {
  Drag& d = State();
  if (d.L != L) return;
  ReleaseReference();
  const uint64_t serial = d.serial;
  d = Drag{};
  d.serial = serial + 1;
}

KoDragState koDragState() {
  const Drag& d = State();
  return {d.active, d.source, d.target, d.effects, d.reference};
}
