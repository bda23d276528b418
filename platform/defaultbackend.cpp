#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless.h"
#include "platform/windowregistry.h"
#include "platform/x11backend.h"

namespace plat::detail {

std::shared_ptr<WindowBackend> MakeDefaultBackend() {
  // Without a display nothing of X11 is touched: tests, tools and machines
  // without a screen run headless.
  const char* display = std::getenv("DISPLAY");
  auto headless = std::make_shared<HeadlessBackend>();
  if (display && *display) {
    if (std::shared_ptr<X11Backend> x11 = X11Backend::Open(display)) return x11;
    // A display was asked for: windows nobody sees are refused, so the
    // program says it has no window instead of running unseen.
    headless->RefuseWindows(std::string("windows cannot be opened: display \"") + display + "\" does not answer");
  }
  return headless;
}

}  // namespace plat::detail
