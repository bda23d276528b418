#include "platform/x11native.h"

#include "platform/x11backend.h"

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

bool GetX11PrimaryOutput(Rect* out) {
  std::shared_ptr<X11Backend> backend = CurrentX11Backend();
  if (!backend || !out) return false;
  *out = backend->PrimaryOutput();
  return true;
}

}  // namespace plat
