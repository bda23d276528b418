#include "client/renderhooks.h"

#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "gk/fx/spacejunk.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/sound/soundhandle.h"
#include "gk/supervisor/debuglines.h"
#include "gk/supervisor/fogshell.h"
#include "gk/widgets/clicksound.h"
#include "iuplua5/hudlines.h"
#include "objectengine/modelqueries.h"

namespace {

// Debris is hidden in the station and origin camera modes and while the
// scenery asks for it (menu scenes).
bool ShellHidesSpaceJunk() {
  return g_camera_mode == kCameraStation || g_camera_mode == kCameraOrigin || g_space_junk_visible == 0;
}

// The handle is dropped at once: the sound plays on by itself.
void PlayTableSound(const char* name) { PlaySound(name); }

}  // namespace

void RegisterRenderHooks() {
  SetDebugLineDrawer({&DebugLineMaterial, &DrawHUDLine});
  SetFogShellDistance(&DistanceToObjectModel);
  SetSpaceJunkHiddenQuery(&ShellHidesSpaceJunk);
  SetClickSoundPlayer(&PlayTableSound);
  SetObjectSceneNode(&SceneNodeOf);
}
