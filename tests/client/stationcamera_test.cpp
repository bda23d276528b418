// The world reference frame, the station camera and the listener the
// scripts set.
#include "client/camera/stationcamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "client/screens/camerascript.h"
#include "gk/random.h"
#include "lua/scriptlibraries.h"
#include "tests/client/camerafixture.h"

namespace {

using cameratest::AxisAngle;
using cameratest::CameraTest;
using cameratest::ExpectNear;
using cameratest::FakeBody;
using cameratest::Length;
using cameratest::MatrixOf;
using cameratest::RowOf;
using cameratest::Unit;

// Adds the quaternion class and the camera functions to the Lua state that Lua() makes, so Lua()
// has to come first.
class StationCameraTest : public CameraTest {
 protected:
  StationCameraTest() {
    Lua();
    RegisterQuaternionClass(L);
    RegisterCameraScriptFunctions(L);
  }
  // A remote object with radar blip 11 (a station) unless told otherwise.
  FakeBody* Station(uint16_t serial, const Float3& at, const Quat& turn, float radius, int32_t blip = 11) {
    // The serial is the second half of the object's key; a test uses it to find or remove the body
    // again.
    FakeBody* body = Body(serial, at, turn, radius);
    body->blip = blip;
    return body;
  }
};

// Builds a frame from its rows, which are right, up and forward in that order throughout these
// tests.
Matrix3 Rows(const Float3& a, const Float3& b, const Float3& c) {
  return Matrix3{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
}

TEST_F(StationCameraTest, TheLevelFrameFollowsTheHeadingOnly) {
  Quat yawPitch = AxisAngle({0, 1, 0}, 0.8f);
  yawPitch.Multiply(AxisAngle({1, 0, 0}, 0.4f));
  const Matrix3 tilted = MatrixOf(yawPitch);
  // The expected heading is the source's forward row with its height dropped and its length
  // restored. The right row used below, (f.z, 0, -f.x), is up crossed with f: a heading of (0, 0,
  // 1) gives (1, 0, 0).
  const Float3 f = Unit({tilted.m[2][0], 0, tilted.m[2][2]});
  struct Case {
    const char* name;
    Matrix3 source;
    Matrix3 level;
  };
  // Looking straight up or down leaves nothing of the forward row once its height is dropped.
  // There is no heading to follow, and the identity is expected.
  const Case cases[] = {
      {"tilted", tilted, Rows(Unit({f.z, 0, -f.x}), {0, 1, 0}, f)},
      {"straight up", Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), Matrix3::Identity()},
      {"straight down", Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), Matrix3::Identity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(ComputeWorldReferenceFrame(c.source), c.level);
    // Only while the frame is in use does an update write it.
    g_world_frame = Matrix3::Identity();
    // The previous case left the frame written and in use, so each one starts again from the
    // unused state.
    g_world_frame_changed = 0;
    g_fixed_orientation_look = 0;
    UpdateWorldReferenceFrame(tilted);
    EXPECT_EQ(g_world_frame_changed, 0);
    Matrix3 out;
    EXPECT_FALSE(GetWorldReferenceFrame(out));
    g_fixed_orientation_look = 1;
    UpdateWorldReferenceFrame(c.source);
    EXPECT_EQ(g_world_frame_changed, 1);
    ASSERT_TRUE(GetWorldReferenceFrame(out));
    ExpectNear(out, c.level);
  }
}

TEST_F(StationCameraTest, TheScriptsOverrideAlignsWithASmallStationOrCopiesTheView) {
  const Matrix3 source = MatrixOf(AxisAngle({0, 1, 0}, 0.3f));
  const Quat stationTurn = AxisAngle(Unit({1, 0, 1}), 0.5f);
  // The first two bodies must be passed over, one for its radius of 400 and one for its blip. Only
  // the third, with radius 120, qualifies.
  Station(1, {0, 0, 0}, Quat{}, 400);         // too big
  Station(2, {0, 0, 0}, Quat{}, 50, 3);       // not a station
  Station(3, {100, 0, 0}, stationTurn, 120);  // the one
  // Turned about another axis than the source, so a copied view frame can't be mistaken for the
  // level or the aligned one.
  g_view_frame = MatrixOf(AxisAngle({1, 0, 0}, 1.0f));
  const Float3 f = RowOf(source, 2);
  const Float3 up = RowOf(MatrixOf(stationTurn), 1);
  const Float3 right = Unit(Cross(up, f));
  // The source's forward is generally not perpendicular to the station's up. Right is therefore
  // taken from up and forward, and forward is then rebuilt from right and up, which makes the
  // three rows square to each other while up stays exactly the station's.
  const Matrix3 aligned = Rows(right, up, Unit(Cross(right, up)));
  const Matrix3 level = ComputeWorldReferenceFrame(source);
  ExpectNear(RowOf(level, 1), {0, 1, 0}, "no sandbox: level");
  struct Case {
    const char* sandbox;
    Matrix3 want;
  };
  // The value 2, as a number or as text, asks for the alignment. Other numbers and true copy the
  // view frame. False, text that is no number, a missing field or a sandbox that is no table leave
  // the level frame.
  const Case cases[] = {
      {"sandbox = {OverrideFixedWorldOrientation = 2}", aligned},
      {"sandbox = {OverrideFixedWorldOrientation = '2'}", aligned},
      {"sandbox = {OverrideFixedWorldOrientation = 1}", g_view_frame},
      {"sandbox = {OverrideFixedWorldOrientation = true}", g_view_frame},
      {"sandbox = {OverrideFixedWorldOrientation = 7}", g_view_frame},
      {"sandbox = {OverrideFixedWorldOrientation = false}", level},
      {"sandbox = {OverrideFixedWorldOrientation = 'two'}", level},
      {"sandbox = {}", level},
      {"sandbox = 2", level},
      // Read raw: a raising metamethod is not run.
      {"sandbox = setmetatable({}, {__index = function() error('no') end})", level},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sandbox);
    Run(c.sandbox);
    ExpectNear(ComputeWorldReferenceFrame(source), c.want);
  }
  // Without a small station the alignment falls back to the view frame.
  engine.RemoveObject(MakeObjectKey(kRemote, 3), false);
  Run("sandbox = {OverrideFixedWorldOrientation = 2}");
  ExpectNear(ComputeWorldReferenceFrame(source), g_view_frame, "no station");
}

TEST_F(StationCameraTest, WithNothingToLookAtTheEyeIsAtARandomLevelishDirection) {
  const Float3 p{10, -20, 30};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // The seed is set twice: here to draw the numbers for the expected result, and again before
    // the call so that the function draws the same ones. This ties the test to the number and
    // order of the draws.
    RandomSeed(seed);
    const float u1 = static_cast<float>(RandomU32() / 4294967296.0);
    const float u2 = static_cast<float>(RandomU32() / 4294967296.0);
    const float u3 = static_cast<float>(RandomU32() / 4294967296.0);
    // The third draw goes to the height and the second to z. Only the raw height is held to 0.3;
    // scaling to unit length can raise it when x and z are both small.
    const Float3 raw{2 * u1 - 1, 0.3f * (2 * u3 - 1), 2 * u2 - 1};
    EXPECT_LE(std::fabs(raw.y), 0.3f);
    RandomSeed(seed);
    g_station_frame = Matrix3::Identity();
    Run("Game.SetupStationCamera(gvector(10, -20, 30), 0, 0, true)");
    ExpectNear(g_station_target, p, "target");
    // With no direction given, the eye is 500 from the position. A draw of raw (1, 0, 0) would put
    // it at (510, -20, 30).
    ExpectNear(g_station_eye, p + Unit(raw) * 500, "eye");
    ExpectNear(g_station_frame, LookFrame(-Unit(raw), {0, 1, 0}), "looks at P");
  }
  // The key halves 0, 0 name no object, so there is no anchor.
  EXPECT_EQ(g_camera_anchor, nullptr);

  // Mode 7 without an anchor shows exactly that.
  EnterCameraMode(kCameraStation, false);
  UpdateCamera(0.1f);
  ExpectNear(TheViewCamera.position, g_station_eye, "eye");
  ExpectNear(TheViewCamera.listenerPosition, g_station_eye, "listener");
  ExpectNear(TheViewCamera.orientation, g_station_frame, "frame");
}

TEST_F(StationCameraTest, AFixedDirectionPutsTheEyeAtThePosition) {
  // Starts from a turned frame, so the identity checked below must have been set by the call.
  g_station_frame = MatrixOf(AxisAngle({0, 0, 1}, 0.5f));
  Run("Game.SetupStationCamera(gvector(1, 2, 3), '0', nil, false, gvector(0, 0, 70), true)");
  ExpectNear(g_station_eye, {1, 2, 3}, "eye");
  ExpectNear(g_station_frame, Matrix3::Identity(), "identity");
  // Not fixed: the direction and its length place the eye.
  Run("Game.SetupStationCamera(gvector(1, 2, 3), 0, 0, false, gvector(0, 0, 70), 1)");
  // The eye is the position plus the direction, 3 + 70 = 73 on z, and from there it looks back
  // along -z. In the fixed call above, the length 70 had no effect.
  ExpectNear(g_station_eye, {1, 2, 73}, "eye along the direction");
  ExpectNear(RowOf(g_station_frame, 2), {0, 0, -1}, "looking back at P");
}

TEST_F(StationCameraTest, AnAnchorPushesTheEyeOutAndTheCameraRidesWithIt) {
  // An anchor is already in place, so the call below has to replace it and let it go.
  FakeBody* old = Anchor({0, 0, 0}, Quat{}, 5);
  const Quat turn = AxisAngle(Unit({0, 1, 1}), 0.9f);
  FakeBody* ship = Body(4, {50, 60, 70}, turn, 300);
  Run("Game.SetupStationCamera(gvector(1, 2, 3), 9, 4, true, gvector(0, 0, 100))");
  EXPECT_EQ(g_camera_anchor, ship);
  // The replaced anchor was shown and, still in the world, kept.
  EXPECT_EQ(old->shows, std::vector<bool>{true});
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kRemote, 3)), old);
  // With an anchor, target and eye are in the anchor's own space, and the position (1, 2, 3)
  // passed in is not used.
  ExpectNear(g_station_target, {}, "the anchor's origin");
  // The direction is only 100 long, which would be inside a body of radius 300, so the distance is
  // raised to 300.
  ExpectNear(g_station_eye, {0, 0, 300}, "pushed out to the radius");

  EnterCameraMode(kCameraStation, false);
  // The body is moved between updates to show that the view is worked out from its node each time
  // and not kept from the setup.
  const Float3 bodyAt[] = {{50, 60, 70}, {-5, 0, 12}};
  for (const Float3& at : bodyAt) {
    ship->node->m_pos = at;
    UpdateCamera(0.1f);
    const Matrix3 m = MatrixOf(turn);
    // The local eye (0, 0, 300) becomes 300 along the body's forward row, added to wherever the
    // body is now.
    ExpectNear(TheViewCamera.position, at + RowOf(m, 2) * 300, "rides");
    ExpectNear(RowOf(TheViewCamera.orientation, 2), Unit(at - TheViewCamera.position), "looks at its origin");
    ExpectNear(TheViewCamera.listenerPosition, TheViewCamera.position, "listener");
  }
  // Without a scene node the camera stays where it was.
  const Float3 last = TheViewCamera.position;
  ship->node.reset();
  UpdateCamera(0.1f);
  ExpectNear(TheViewCamera.position, last, "no node");
}

TEST_F(StationCameraTest, ASmallStationIsViewedFromAboveOrFromBehind) {
  const Quat turn = AxisAngle({0, 1, 0}, 0.6f);
  // The radius of 90 counts as small, and the station is used although it is 100 away from the
  // position the script passes.
  Station(5, {100, 0, 0}, turn, 90);
  const Matrix3 m = MatrixOf(turn);
  Run("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, true)");
  // Without a direction the distance is 0, so eye and target are the same point, 200 above the
  // station's centre along its own up. The frame can't come from looking at the target then; it
  // faces against the station's forward.
  ExpectNear(g_station_target, Float3{100, 0, 0} + RowOf(m, 1) * 200, "overhead target");
  ExpectNear(g_station_eye, g_station_target, "distance 0");
  ExpectNear(RowOf(g_station_frame, 2), -RowOf(m, 2), "facing back");

  Run("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(30, 40, 120))");
  // The direction (30, 40, 120) is 130 long. Its parts run along the station's right and up rows
  // and, with the sign turned, its forward row, so a positive z puts the eye behind the station.
  const Float3 d = RowOf(m, 0) * (30.0f / 130) + RowOf(m, 1) * (40.0f / 130) - RowOf(m, 2) * (120.0f / 130);
  ExpectNear(g_station_target, {100, 0, 0}, "target");
  ExpectNear(g_station_eye, Float3{100, 0, 0} + d * 130, "from behind");
}

TEST_F(StationCameraTest, SetListenerSetsTheSupervisorsListenerAndChecksItsArguments) {
  Run("Game.SetListener(gvector(1, 2, 3), gvector(4, 5, 6), quaternion(0.70710678, 0, 0.70710678, 0))");
  ExpectNear(supervisor.m_listenerPosition, {1, 2, 3}, "position");
  ExpectNear(supervisor.m_listenerVelocity, {4, 5, 6}, "velocity");
  // The script's quaternion takes the real part first: 0.7071, 0, 0.7071, 0 is a quarter turn
  // about y.
  ExpectNear(supervisor.m_listenerOrientation, MatrixOf(AxisAngle({0, 1, 0}, 1.5707963f)), "orientation");
  struct Case {
    const char* call;
    const char* error;
  };
  // The globals v and q in these calls are made by the script line below, before the loop runs.
  const Case cases[] = {
      {"Game.SetListener('x', v, q)", "gvector expected, got string"},
      {"Game.SetListener(v, nil, q)", "gvector expected, got nil"},
      {"Game.SetListener(v, v, v)", "quaternion expected, got userdata"},
      {"Game.SetupStationCamera(5, 0, 0)", "gvector expected, got number"},
  };
  Run("v = gvector(0, 0, 0); q = quaternion(1, 0, 0, 0)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // A nonzero result means the call raised. The message is then on top of the stack and is
    // cleared before the next case.
    EXPECT_NE(luaL_dostring(L, c.call), 0);
    EXPECT_THAT(lua_tostring(L, -1), testing::HasSubstr(c.error));
    lua_settop(L, 0);
  }
  // The third case passes two valid zero vectors before its bad third argument, so this also shows
  // that nothing is stored until the arguments have been checked.
  ExpectNear(supervisor.m_listenerPosition, {1, 2, 3}, "unchanged");
}

}  // namespace
