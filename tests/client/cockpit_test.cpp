// The cockpit model: loading, placing, drawing under its own light and when
// it is shown.
#include "client/camera/cockpit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/camera/cinematics.h"
#include "client/frame/renderframe.h"
#include "client/session/demoplayback.h"
#include "gk/colorconv.h"
#include "gk/gameclock.h"
#include "gk/scene/gklight.h"
#include "tests/client/camerafixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

using cameratest::AxisAngle;
using cameratest::CameraTest;
using cameratest::ExpectNear;
using cameratest::Unit;
using testing::HasSubstr;

// Puts back the globals that the camera fixture leaves alone. The cinematic pointer is among them
// because a test aims it at a local object.
class CockpitTest : public CameraTest {
 protected:
  ~CockpitTest() override {
    g_demo_playing = 0;
    g_current_cinematic = nullptr;
    SetLinearLighting(false);
  }
  // Files a mesh as "Cockpit01".
  static void RegisterCockpitMesh() {
    // The mesh is left empty, so drawing it traces only matrix calls. If the registry refuses it,
    // the reference is still held here and is released.
    auto* mesh = new GKMesh;
    // The registry keeps the reference.
    if (!RegisterMesh(mesh, kDefaultCockpitMesh)) mesh->Release();
  }
};

// For unit quaternions the absolute dot product is the cosine of half the angle between the turns.
// The tolerance of 1e-5 therefore allows about 0.009 radians, or half a degree.
void ExpectSameTurn(const Quat& got, const Quat& want, const char* what) {
  // q and -q are the same turn.
  EXPECT_NEAR(std::fabs(Dot(got, want)), 1.0f, 1e-5f) << what;
}

TEST_F(CockpitTest, TheFirstFrameLoadsTheModelAndAFailedLoadRetries) {
  const Quat turn = AxisAngle(Unit({1, 2, 0}), 0.7f);
  ShipAt({5, 5, 5}, turn);
  TheViewCamera.position = {1, 2, 3};
  // The mesh is there while the cockpit is disabled, so only the flag can explain the missing
  // model. It is freed again so that the first enabled frame fails to load and the one after has
  // to retry.
  RegisterCockpitMesh();
  PlaceCockpitModel(ship);
  EXPECT_EQ(CockpitModel(), nullptr) << "disabled: nothing loads";
  FreeAllMeshes();

  g_cockpit_enabled = 1;
  PlaceCockpitModel(ship);
  EXPECT_EQ(CockpitModel(), nullptr);
  RegisterCockpitMesh();
  PlaceCockpitModel(ship);
  ASSERT_NE(CockpitModel(), nullptr);
  ExpectNear(CockpitModel()->m_pos, {1, 2, 3}, "at the eye");
  ExpectSameTurn(CockpitModel()->m_orient, turn, "turned with the ship");

  // A new model takes over the pose; a failed load leaves none.
  EXPECT_TRUE(LoadCockpitModel("gaf/other.dfs", kDefaultCockpitMesh));
  ExpectNear(CockpitModel()->m_pos, {1, 2, 3}, "pose kept");
  ExpectSameTurn(CockpitModel()->m_orient, turn, "turn kept");
  EXPECT_FALSE(LoadCockpitModel("gaf/other.dfs", "NoSuchMesh"));
  EXPECT_EQ(CockpitModel(), nullptr);
}

TEST_F(CockpitTest, ThePlacementFollowsTheShipTheShipFrameOrTheView) {
  const Quat shipTurn = AxisAngle({0, 1, 0}, 0.5f);
  const Quat viewTurn = AxisAngle({1, 0, 0}, 0.3f);
  const Quat frameTurn = AxisAngle({0, 0, 1}, 0.9f);
  // The four turns all differ, so the result tells which source was used, and this one coming back
  // means that the model was not turned at all.
  const Quat start = AxisAngle(Unit({1, 1, 0}), 0.1f);
  RegisterCockpitMesh();
  g_cockpit_enabled = 1;
  struct Case {
    const char* name;
    int mode;
    bool demo, withShip, fixedLook, focus, frameChanged;
    Quat want;
    int frameChangedAfter;
  };
  // The frame-changed flag is used up only in the mount view: it goes from 1 to 0 there, while the
  // cockpit view with a ship leaves it at 1.
  const Case cases[] = {
      {"cockpit with a ship", 1, false, true, false, false, true, shipTurn, 1},
      {"no ship, no fixed look", 1, false, false, false, false, false, start, 0},
      {"no ship, fixed look", 3, false, false, true, false, false, frameTurn, 0},
      {"mount, nothing new", 6, false, true, false, false, false, start, 0},
      {"mount, frame changed", 6, false, true, false, false, true, viewTurn, 0},
      {"mount, input has the focus", 6, false, true, false, true, false, viewTurn, 0},
      {"mount during a demo", 6, true, true, false, true, false, shipTurn, 0},
  };
  ShipAt({}, shipTurn);
  Object* const theShip = ship;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitMesh));
    // A new model takes over the pose of the one before, so the start turn has to be set after
    // loading or the last case's turn would carry over.
    CockpitModel()->m_orient = start;
    g_camera_mode = c.mode;
    g_demo_playing = c.demo ? 1 : 0;
    g_fixed_orientation_look = c.fixedLook ? 1 : 0;
    FocusTarget = c.focus ? input.get() : nullptr;
    g_world_frame_changed = c.frameChanged ? 1 : 0;
    g_ship_frame = cameratest::MatrixOf(frameTurn);
    TheViewCamera.orientation = cameratest::MatrixOf(viewTurn);
    TheViewCamera.position = {4, 4, 4};
    // The controlled ship exists in every case; passing null is what makes a case one without a
    // ship.
    PlaceCockpitModel(c.withShip ? theShip : nullptr);
    ExpectNear(CockpitModel()->m_pos, {4, 4, 4}, "at the eye");
    ExpectSameTurn(CockpitModel()->m_orient, c.want, "turn");
    EXPECT_EQ(g_world_frame_changed, c.frameChangedAfter);
  }
}

// What one pass of the model traces: its place and turn (half a turn about z).
const std::vector<std::string>& OnePass() {
  // The vector is static, so every call returns the same one and iterators from two separate calls
  // form a valid range. The translation is zero because the drawing test leaves the model at the
  // origin.
  static const std::vector<std::string> pass = {"PushMatrix()", "LoadIdentity()", "Translate((0 0 0))",
                                                "RotateQuaternion((0 0 1 0))", "PopMatrix()"};
  return pass;
}

TEST_F(CockpitTest, TheFramePlacesAndDrawsTheCockpitAtTheMountsAnchorAndNotInTheChaseView) {
  kestest::RecordingGKGL gl;
  supervisor.SetGraphicsDriver(&gl);
  GameClock clock;
  clock.frameSeconds = 0.064f;
  g_game_clock = &clock;
  const Quat shipTurn = AxisAngle({0, 1, 0}, 0.5f);
  const Quat anchorTurn = AxisAngle({1, 0, 0}, 0.3f);
  const Quat start = AxisAngle(Unit({1, 1, 0}), 0.1f);
  const Float3 away{7, 7, 7};
  ShipAt({}, shipTurn);
  // The anchor is turned differently from the ship, so the model's turn shows which of the two the
  // mount view followed.
  Anchor({50, 0, 0}, anchorTurn);
  RegisterCockpitMesh();
  g_cockpit_enabled = 1;
  // A demo's mount view shows the cockpit; the chase view never does.
  g_demo_playing = 1;
  struct Case {
    const char* name;
    int mode;
    bool placed;
  };
  const Case cases[] = {{"chase", kCameraChase, false}, {"mount", kCameraMount, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitMesh));
    // A pose the frame would not produce by itself: finding it unchanged proves that the chase
    // view skipped the placement.
    CockpitModel()->m_pos = away;
    CockpitModel()->m_orient = start;
    g_camera_mode = c.mode;
    gl.ClearCalls();
    RenderFrame();
    // A frame that left the requested mode would make the checks below speak about another view.
    ASSERT_EQ(g_camera_mode, c.mode);
    if (c.placed) {
      ExpectNear(CockpitModel()->m_pos, TheViewCamera.position, "at the eye");
      ExpectSameTurn(CockpitModel()->m_orient, anchorTurn, "turned with the anchor, not the ship");
    } else {
      ExpectNear(CockpitModel()->m_pos, away, "not placed");
      ExpectSameTurn(CockpitModel()->m_orient, start, "not turned");
    }
    // The cockpit's own light is the only one the frame asks for.
    EXPECT_EQ(gl.Count("GetLight"), c.placed ? 1u : 0u);
  }
  // The clock and the driver are locals of this test and are gone before the fixture's destructor
  // runs, so the globals must let go of them here.
  g_game_clock = nullptr;
  supervisor.SetGraphicsDriver(nullptr);
}

TEST_F(CockpitTest, DrawingAddsALightAndTheAmbientAroundBothPasses) {
  kestest::RecordingGKGL gl;
  RegisterCockpitMesh();
  ASSERT_TRUE(LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitMesh));
  CockpitModel()->m_orient = Quat{0, 0, 1, 0};  // half a turn about z
  // Three different values, none of them the cockpit's 0.3, so the last call can be recognised as
  // the restored ambient.
  supervisor.m_ambient[0] = 0.1f;
  supervisor.m_ambient[1] = 0.2f;
  supervisor.m_ambient[2] = 0.25f;

  DrawCockpit(&gl);
  EXPECT_TRUE(gl.Calls().empty()) << "disabled";
  EXPECT_TRUE(gl.Calls().empty());

  g_cockpit_enabled = 1;
  DrawCockpit(&gl);
  const std::vector<std::string> calls = gl.Calls();
  // Three calls to set up the light and ambient, two passes of five, and two calls to undo the
  // setup make 15. The light's direction (0, 0.5, 1) has length 1.118 and becomes (0, 0.447214,
  // 0.894427); half a turn about z then flips the sign of y.
  ASSERT_EQ(calls.size(), 15u);
  EXPECT_EQ(calls[0], "GetLight(0)");
  // normalise(0, 0.5, 1) turned by the model.
  EXPECT_THAT(calls[1], HasSubstr("AddLight({type 0 pos (0 -0.447214 0.894427)"));
  EXPECT_THAT(calls[1], HasSubstr("colour (0.4 0.4 0.4)"));
  EXPECT_EQ(calls[2], "SetAmbientColor(0.3, 0.3, 0.3)");
  // Passes 0 and 1, each drawing the model at its own place and turn.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.begin() + 8), OnePass());
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 8, calls.begin() + 13), OnePass());
  EXPECT_EQ(calls[13], "RemoveLight(0)");
  EXPECT_EQ(calls[14], "SetAmbientColor(0.1, 0.2, 0.25)");

  // In linear colour the ambient is converted.
  gl.ClearCalls();
  // The 0.3 is decoded as an sRGB value: ((0.3 + 0.055) / 1.055) to the power 2.4 is 0.073239.
  SetLinearLighting(true);
  DrawCockpit(&gl);
  EXPECT_EQ(gl.CallsNamed("SetAmbientColor").front(), "SetAmbientColor(0.073239, 0.073239, 0.073239)");
  SetLinearLighting(false);

  // With the driver's own light in slot 0 only the passes run.
  GKLight own(0);
  gl.AddLight(&own);
  // Adding the light was recorded too and would otherwise lead the list.
  gl.ClearCalls();
  DrawCockpit(&gl);
  std::vector<std::string> onlyPasses = {"GetLight(0)"};
  for (int pass = 0; pass < 2; ++pass) onlyPasses.insert(onlyPasses.end(), OnePass().begin(), OnePass().end());
  EXPECT_EQ(gl.Calls(), onlyPasses);
  // The light is destroyed before the driver at the end of the test, so it is taken out of its
  // slot first.
  gl.RemoveLight(0);
}

TEST_F(CockpitTest, VisibleInTheCockpitViewsAndInADemosMountView) {
  ShipAt({});
  struct Case {
    const char* name;
    int enabled, mode;
    bool ship, demo, anchor, cinematic, visible;
  };
  // Most rows take one condition away from a visible case: the ship from the cockpit view, or the
  // demo or the anchor from the mount view. A running cinematic hides the cockpit even when the
  // rest holds.
  const Case cases[] = {
      {"disabled", 0, 1, true, false, false, false, false},
      {"external with a ship", 1, 0, true, false, false, false, true},
      {"cockpit with a ship", 1, 1, true, false, false, false, true},
      {"cockpit without a ship", 1, 1, false, false, false, false, false},
      {"chase", 1, 2, true, false, false, false, false},
      {"cinematic", 1, 1, true, false, false, true, false},
      {"mount in a demo", 1, 6, false, true, true, false, true},
      {"mount without a demo", 1, 6, false, false, true, false, false},
      {"mount in a demo without anchor", 1, 6, false, true, false, false, false},
  };
  // Never started: its address alone makes a cinematic count as running. It stands outside the
  // loop so that the global pointer stays valid between cases.
  Cinematic running;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cockpit_enabled = c.enabled;
    g_camera_mode = c.mode;
    if (c.ship) {
      SetControlledShip(Handle(10));
    } else {
      ReleaseControlledShip();
    }
    g_demo_playing = c.demo ? 1 : 0;
    if (c.anchor) {
      Anchor({}, Quat{});
    } else {
      ReplaceCameraAnchor(nullptr, false);
    }
    g_current_cinematic = c.cinematic ? &running : nullptr;
    EXPECT_EQ(IsCockpitVisible(), c.visible);
    if (c.anchor) {
      // Each anchor is made under the same serial, 3, so it has to leave the world before the next
      // case adds another. The camera lets go of it first.
      ReplaceCameraAnchor(nullptr, false);
      engine.RemoveObject(MakeObjectKey(kRemote, 3), false);
    }
  }
}

}  // namespace
