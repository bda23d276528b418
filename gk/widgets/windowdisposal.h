#pragma once
// Deleting windows while input, commands or drawing are being dispatched.
// A handler far down a dispatch (a toolkit callback, a script) may destroy
// the very window whose member function is still running above it, or its
// dialog. While any dispatch scope is open, a disposed window is only taken
// out of sight: unlinked from its parent, off every dialog, hotkey and
// overlay list, and no longer the focus holder; its memory goes when the
// outermost scope closes. Either way neither it nor a window inside it stays
// a dialog's hovered window or the capture holder. Game thread only.
#include <cstddef>

class GKWnd;

class WindowDispatchScope {
 public:
  WindowDispatchScope();
  // The outermost scope deletes the windows disposed while it was open.
  ~WindowDispatchScope();
  WindowDispatchScope(const WindowDispatchScope&) = delete;
  WindowDispatchScope& operator=(const WindowDispatchScope&) = delete;
};

// Deletes the window now outside every dispatch scope, else takes it out of
// sight and deletes it when the outermost scope closes. Null is ignored.
void DisposeWindow(GKWnd* window);
// Whether a dispatch scope is open.
bool InWindowDispatch();
// Windows waiting for the outermost scope to close.
size_t PendingWindowDisposals();
