#pragma once
// The toolkit as the controls' fuzz targets run it: a supervisor drawing on
// the tests' recording driver, the test font, a cursor without images, the
// dialog lists, the engine's native layer and the toolkit opened. The caller
// opens the control classes it fuzzes.
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace kesfuzz {

// The native layer without the toolkit itself, for a rig whose script
// layer opens the toolkit. Answers the recording driver the supervisor draws
// on (never freed).
inline kestest::RecordingGKGL* OpenRecordedNative() {
  auto* gl = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(gl);
  g_supervisor = supervisor;
  InstallDefaultTestFont();
  static constexpr const char* kNoImages[] = {nullptr};
  g_mouse_cursor = new GMouse(kNoImages, nullptr);
  CreateDialogLists();
  koCreateMaps();
  koInstallNative(&koEngineNative());
  return gl;
}

// Answers the recording driver the supervisor draws on (never freed).
inline kestest::RecordingGKGL* OpenRecordedToolkit() {
  kestest::RecordingGKGL* gl = OpenRecordedNative();
  IupOpen();
  return gl;
}

}  // namespace kesfuzz
