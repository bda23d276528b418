/*
 * Gives code outside the X11 back end its display, window ids and primary output, each call
 * holding its own shared pointer so that the back end outlives the call.
 */
#include "platform/x11native.h"

#include <poll.h>

#include "platform/x11backend.h"
#include "platform/x11xlib.h"

namespace plat {

bool GetX11NativeWindow(WindowHandle window, X11NativeWindow* out) {
  std::shared_ptr<X11Backend> backend = CurrentX11Backend();
  if (!backend || !out) return false;
  const unsigned long xwin = backend->NativeWindow(window);
  if (xwin == 0) return false;
  out->display = backend->NativeDisplay();
  out->window = xwin;
  return true;
}

struct _XDisplay* X11NativeDisplay() {
  std::shared_ptr<X11Backend> backend = CurrentX11Backend();
  return backend ? backend->NativeDisplay() : nullptr;
}

bool X11DisplayLost(struct _XDisplay* display) {
  std::shared_ptr<X11Backend> backend = CurrentX11Backend();
  // A null or foreign display counts as lost, so this must come before ConnectionNumber reads from
  // it.
  if (!display || !backend || backend->NativeDisplay() != display) return true;
  if (backend->ConnectionLost()) return true;
  // Only the hang-up is asked about: what is waiting to be read is Xlib's.
  pollfd socket{ConnectionNumber(display), POLLRDHUP, 0};
  // The zero timeout makes this a look, not a wait; a poll that fails returns -1 and is not taken
  // as a loss.
  return poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool GetX11PrimaryOutput(Rect* out) {
  std::shared_ptr<X11Backend> backend = CurrentX11Backend();
  if (!backend || !out) return false;
  *out = backend->PrimaryOutput();
  return true;
}

}  // namespace plat
