#pragma once
// When a widget, or a toolkit element, may be freed.
//
// Widget and element code calls out in the middle of what it does: a
// command to a window's owner, a toolkit callback, a script. What it calls
// may end anything: the very window or element whose code is still running
// above it, its dialog, its box, the next child of the loop above, the
// whole toolkit. So the rule is one for every kind of such code (an input
// dispatch, a command or key handler, one of the toolkit's walks, a
// script's call into the toolkit, an animation step, the frame's update and
// drawing of the windows, a focus change):
// - the code runs inside a frame (WindowDispatchScope), opened where it is
//   entered from outside, and frames nest;
// - a window or element disposed of while any frame is open is taken out of
//   sight at once, so that nothing finds it again: a window leaves its
//   parent and its children leave it (as at its deletion), it is hidden,
//   taken off the dialog, hotkey, overlay, post and update lists, loses the
//   focus, neither it nor a window inside it stays a dialog's hovered
//   window or the capture holder, and no owner reference names it, so no
//   command reaches it; an element's own teardown (IupDestroy) has taken it
//   out of its tree, the dialog list, the names and the live table, and
//   dropped its attributes and class, before it is handed over here;
// - its memory goes only when the outermost frame that may still run it
//   closes, in the order the disposals came; outside every such frame it
//   goes at once.
// A loop run inside frames (a modal popup's nested main loop) is a loop of
// its own for this rule (NestedLoopScope): the frames outside it are
// suspended for as long as it runs, so they can only hold what existed when
// it began. What was made while it ran and is disposed of during its turns
// goes when the outermost frame of the turn closes, as the game's own loop
// frees its own; what existed before it began (the button whose callback
// opened the popup, its dialog, the elements the caller's frames hold)
// waits for the frames outside. A disposal knows which by the generation
// the window or object was born in: each nested loop starts a generation.
// So any callback may end anything, raised from anywhere, and no caller
// ever runs on freed memory: a caller that goes on after a call out finds
// a window or element it held out of sight, never reused. Code that holds
// an element across a call out and means to go on with it still checks it
// by reference (ElementRef) and stops when it has gone.
//
// Nothing frees a window with delete: windows go through DisposeWindow,
// and a window's parts through WindowPtr. Game thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class GKWnd;

// A frame of widget or element code (see above).
class WindowDispatchScope {
 public:
  WindowDispatchScope();
  // The outermost frame frees what was disposed of while it was open.
  ~WindowDispatchScope();
  WindowDispatchScope(const WindowDispatchScope&) = delete;
  WindowDispatchScope& operator=(const WindowDispatchScope&) = delete;
};

// A loop run inside frames, for as long as it runs (see above). Nested
// loops nest.
class NestedLoopScope {
 public:
  NestedLoopScope();
  // What its turns left waiting for frames outside it still waits for
  // them; what may go now goes.
  ~NestedLoopScope();
  NestedLoopScope(const NestedLoopScope&) = delete;
  NestedLoopScope& operator=(const NestedLoopScope&) = delete;
};

// The generation a window or object made now is born in: it goes up as a
// nested loop begins. Windows take theirs at construction; an object of a
// layer above keeps its own and hands it to DisposeLater.
uint64_t WindowDisposalGeneration();

// Deletes the window now outside every frame that may run it, else takes it
// out of sight and deletes it when the outermost such frame closes. Null is
// ignored, and a window already waiting is not taken twice.
void DisposeWindow(GKWnd* window);
// The same for an object of a layer above (a toolkit element) whose own
// teardown has taken it out of sight, born in the given generation:
// free(object) runs at once outside every frame that may run it, else when
// the outermost such frame closes.
void DisposeLater(void* object, void (*free)(void* object), uint64_t born);
// Whether a frame is open.
bool InWindowDispatch();
// Windows and objects waiting for a frame to close.
size_t PendingWindowDisposals();
// Of those, the ones made while the innermost nested loop runs (all of them
// outside any nested loop): none once the frames of its turn have closed.
size_t PendingWindowDisposalsOfThisLoop();

// Owns a window (a widget's part) and disposes of it by the rule.
struct WindowDisposer {
  void operator()(GKWnd* window) const { DisposeWindow(window); }
};
template <class W>
using WindowPtr = std::unique_ptr<W, WindowDisposer>;
template <class W, class... Args>
WindowPtr<W> MakeWindow(Args&&... args) {
  return WindowPtr<W>(new W(std::forward<Args>(args)...));
}
