#pragma once
// Drag and drop between the toolkit's elements. A script starts a drag of a
// value from a mapped element; while it runs the shell's input layer hands
// every pointer move to koDragMotion (instead of the window dispatch) and
// every mouse-button event or modifier change to koDragButton. The elements
// under the pointer are told that the drag enters, moves over, leaves or
// drops on them ("DRAGENTER_CB", "DRAGOVER_CB", "DRAGLEAVE_CB", "DROP_CB"),
// the source is asked whether to go on ("QUERYCONTINUEDRAG_CB"), may show
// its own feedback ("GIVEFEEDBACK_CB") and learns the result
// ("DRAGRESULT_CB"). The carried value stays in the Lua registry for the
// whole drag. Elements are remembered by their widgets' ids, so a widget
// that goes away during a drag is simply no longer found. Game thread only.
#include <lua.hpp>

#include <cstdint>

// Whether a drag is running.
bool koDragInProgress();

// Starts a drag (replacing a running one, whose reference is released
// without callbacks): the value at the reference of L's registry, the
// source widget's id and the allowed effects (bits 1, 2, 4, 8); then a
// motion at the software cursor with the input's last button and modifier
// flags. Returns 1.
int koStartDrag(lua_State* L, int reference, const void* sourceId, int32_t effects);

// The pointer moved during a drag.
void koDragMotion(float x, float y, int32_t keyState);

// A mouse button or modifier change during a drag: 0 when the drag ended
// (drop or cancel), else the source's answer to go on (the feedback's or
// the effect when it continues).
int koDragButton(float x, float y, int32_t keyState);

// Ends a running drag at once: the target is left, the source gets
// "DRAGRESULT_CB" with 1. Nothing when no drag runs.
void koCancelDragDrop();

// Forgets a drag carried by the state without any callback (its reference
// released): the state is closing.
void koForgetDrag(lua_State* L);

// The state of the drag, for the tests.
struct KoDragState {
  bool active;
  const void* source;
  const void* target;
  int32_t effects;
  int reference;  // LUA_NOREF (-2) when none
};
KoDragState koDragState();
