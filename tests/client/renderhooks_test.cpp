// The hooks the shell fills at start-up: what the render layer and the
// widgets reach through them is the shell's, the HUD's, the object engine's
// and the sound system's own behaviour.
#include "client/renderhooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "gk/fx/spacejunk.h"
#include "gk/scene/gk3dobject.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/sound/playsound.h"
#include "gk/supervisor/debuglines.h"
#include "gk/supervisor/fogshell.h"
#include "gk/widgets/clicksound.h"
#include "iuplua5/hudlines.h"
#include "objectengine/modelqueries.h"
#include "objects/object.h"

namespace {

// An object that gives its scene node as world objects do (command 57).
class NodeObject : public Object {
 public:
  explicit NodeObject(GK3DObject* node) : m_node(node) {}
  bool Do(int command, void* data) override {
    if (command != 57) return Object::Do(command, data);
    *static_cast<GK3DObject**>(data) = m_node;
    return true;
  }
  GK3DObject* m_node;
};

class RenderHooksTest : public testing::Test {
 protected:
  void SetUp() override { RegisterRenderHooks(); }
  void TearDown() override {
    g_camera_mode = kCameraFreeFly;
    g_space_junk_visible = 1;
  }
};

TEST_F(RenderHooksTest, DebrisHidesInStationViewsAndMenuScenes) {
  struct Case {
    int32_t mode, visible;
    bool hidden;
  };
  for (const Case& c : {Case{kCameraStation, 1, true}, Case{kCameraOrigin, 1, true}, Case{kCameraChase, 0, true},
                        Case{kCameraChase, 1, false}, Case{kCameraFreeFly, 1, false}}) {
    g_camera_mode = c.mode;
    g_space_junk_visible = c.visible;
    EXPECT_EQ(SpaceJunkHidden(), c.hidden) << c.mode << " " << c.visible;
  }
}

TEST_F(RenderHooksTest, ClicksPlayThroughTheSoundTableAndOthersReachTheirOwners) {
  {
    PlayedSoundRecorder played;
    PlayWidgetSound("androidclick");
    EXPECT_EQ(played.Names(), std::vector<std::string>{"androidclick"});
  }

  const DebugLineDrawer* lines = CurrentDebugLineDrawer();
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(&lines->material(), &DebugLineMaterial());
  EXPECT_EQ(lines->drawLine, &DrawHUDLine);
  EXPECT_EQ(CurrentFogShellDistance(), &DistanceToObjectModel);

  auto* node = new GK3DObject;
  node->m_pos = {1, 2, 3};
  NodeObject object(node);
  EXPECT_EQ(ObjectWorldPosition(&object).y, 2.0f);
  delete node;
}

}  // namespace
