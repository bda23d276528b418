// The graphics plug-in alone: loaded through the program's driver loader,
// its driver made on a window of the headless back end, its first display
// mode set, the frame targets made that the program makes at start-up (both
// sizes, as render-target textures through the same driver call, which the
// driver zeroes with their depth), and one frame cleared into the first of
// them and the back buffer and presented, then all of it closed again.
// The start-up benchmark's reference: what opening the plug-in and showing a
// frame costs the driver without the rest of the program. Usage:
// bench_bareplugin <plug-in>; once the frame was presented it writes
// "presented <seconds>", the process's CPU time by then, and ends with 0.
#include <cstdio>
#include <ctime>
#include <memory>

#include "gk/gimage.h"
#include "gk/supervisor/driverloader.h"
#include "gk/supervisor/frametargets.h"
#include "include/gkgl.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace {

int OpenAndPresent(const char* plugin) {
  const std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  if (!plat::RegisterWindowClass({"BarePlugin", &plat::DefaultWindowProc, 0})) return 3;
  const plat::WindowHandle window =
      plat::CreateWindow("BarePlugin", "bare", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 1024, 768);
  int result = 4;
  {
    DriverLoader loader;
    loader.SetWindow(window);
    if (loader.LoadDriverLibrary(plugin) > 0) {
      GKGL* gl = loader.SelectGraphicsDriver(nullptr);
      if (gl && gl->SetMode(0, "bare")) {
        GKGLTexture* targets[kFrameResolutionCount] = {};
        for (int32_t i = 0; i < kFrameResolutionCount; ++i) {
          GImage image;
          image.SetEmpty888(kFrameResolutions[i].width, kFrameResolutions[i].height);
          targets[i] = gl->CreateTexture(&image, kFrameTargetFlags);
        }
        if (targets[0] && targets[1]) {
          gl->BeginScene();
          gl->SetClearColor(0, 1, 0, 1);
          gl->SetRenderTarget(targets[0], 0);
          gl->Clear(kClearColour | kClearDepth | kClearStencil);
          gl->SetRenderTarget(nullptr, 0);
          gl->Clear(kClearColour | kClearDepth | kClearStencil);
          gl->EndScene();
          result = gl->Present() == 1 ? 0 : 5;
          if (result == 0) std::printf("presented %.6f\n", static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
        } else {
          result = 6;
        }
        for (GKGLTexture* target : targets)
          if (target) gl->FreeTexture(target);
      }
      if (gl) loader.GraphicsDescriptor()->Destroy(gl);
    }
  }
  plat::DestroyWindow(window);
  plat::UnregisterWindowClass("BarePlugin");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <graphics plug-in>\n", argv[0]);
    return 2;
  }
  return OpenAndPresent(argv[1]);
}
