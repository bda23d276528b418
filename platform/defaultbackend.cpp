#include <cstdio>
#include <cstdlib>

#include "platform/headless.h"
#include "platform/windowregistry.h"
#include "platform/x11backend.h"

namespace plat::detail {

std::shared_ptr<WindowBackend> MakeDefaultBackend() {
  // Without a display nothing of X11 is touched.
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    if (std::shared_ptr<X11Backend> x11 = X11Backend::Open(display)) return x11;
    std::fprintf(stderr, "windows are not shown: display \"%s\" does not answer\n", display);
  }
  return std::make_shared<HeadlessBackend>();
}

}  // namespace plat::detail
