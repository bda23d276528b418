// The small effect objects: lightning bolts thrown about between fixed ends,
// the scanner's fan, sweep, nod and self-removal, and zone polygons built
// once per change.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "gk/fx/gklightningline.h"
#include "gk/fx/gkpolygoneffect.h"
#include "gk/fx/gkscannereffect.h"
#include "gk/random.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace {

class SceneEffectsTest : public supervisortest::CacheTest {
 protected:
  SceneEffectsTest() { Make(); }
  // Counts every DrawPrimitive recorded since the last ClearCalls, so a test that does not clear
  // reads a running total.
  size_t Draws() const { return gl.CallsNamed("DrawPrimitive").size(); }
};

Float3 Mid(const Float3& a, const Float3& b) { return (a + b) * 0.5f; }

// Checks a box, not a distance: each axis may be off by reach on its own. The 1e-5 allows for
// float rounding.
void ExpectWithin(const Float3& p, const Float3& centre, float reach, int index) {
  EXPECT_LE(std::fabs(p.x - centre.x), reach + 1e-5f) << "point " << index;
  EXPECT_LE(std::fabs(p.y - centre.y), reach + 1e-5f) << "point " << index;
  EXPECT_LE(std::fabs(p.z - centre.z), reach + 1e-5f) << "point " << index;
}

// Points are placed coarse to fine: 4 between the ends, then 2 and 6, then the odd ones. Each is
// thrown about the midpoint of neighbours that have already moved, so the bounds below use the
// current points and not the straight line.
TEST_F(SceneEffectsTest, ABoltMovesEachPointByHalfItsLevelsAmplitudeAndKeepsItsEnds) {
  constexpr uint32_t kSeed = 99;
  const Float3 start{0, 0, 0}, end{16, 8, -8};
  // Eight segments give nine points; the last argument is the amplitude, 8.
  GKLightningLine bolt(nullptr, &start, &end, 8, 0.5f, 8);
  ASSERT_EQ(bolt.PointCount(), 9u);
  // Seeded after the bolt is built, so that Update takes the first draws of the sequence and the
  // oracle below can replay them.
  RandomSeed(kSeed);
  bolt.Update(0.1f);
  // The middle point takes the first three draws, last draw on x.
  std::mt19937 oracle(kSeed);
  double u[3];
  // Dividing by 2^32 maps a 32-bit draw into 0 up to but not including 1; less 0.5 and times 8, it
  // moves the point by at most 4 either way.
  for (double& d : u) d = static_cast<double>(oracle()) / 4294967296.0;
  const Float3 middle = Mid(start, end);
  EXPECT_NEAR(bolt.m_points[4].x, middle.x + 8 * (u[2] - 0.5), 1e-5);
  EXPECT_NEAR(bolt.m_points[4].y, middle.y + 8 * (u[1] - 0.5), 1e-5);
  EXPECT_NEAR(bolt.m_points[4].z, middle.z + 8 * (u[0] - 0.5), 1e-5);

  bool moved = false;
  for (int frame = 0; frame < 20; ++frame) {
    bolt.Update(0.1f);
    const std::vector<Float3>& p = bolt.m_points;
    EXPECT_EQ(p[0].x, start.x);
    EXPECT_EQ(p[8].x, end.x);
    EXPECT_EQ(p[8].z, end.z);
    // The reach halves with each level: amplitude 8 allows 4 either way, then 2, then 1.
    ExpectWithin(p[4], Mid(p[0], p[8]), 4, 4);
    ExpectWithin(p[2], Mid(p[0], p[4]), 2, 2);
    ExpectWithin(p[6], Mid(p[4], p[8]), 2, 6);
    for (int i : {1, 3, 5, 7}) ExpectWithin(p[i], Mid(p[i - 1], p[i + 1]), 1, i);
    // On the straight line point 2 lies a quarter of the way up to 8, at y = 2. Without this check
    // a bolt that never moved would pass all the bounds above.
    moved = moved || std::fabs(p[2].y - 2) > 1e-3f;
  }
  EXPECT_TRUE(moved);

  // New ends lay it straight until the next update.
  const Float3 a{0, 0, 0}, b{8, 0, 0};
  // Eight segments over a length of 8 put point i at x = i.
  bolt.SetEndpoints(&a, &b);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(bolt.m_points[i].x, static_cast<float>(i)) << i;
    EXPECT_EQ(bolt.m_points[i].y, 0.0f) << i;
  }
  std::unique_ptr<GKObject> copy(bolt.Clone());
  auto* twin = dynamic_cast<GKLightningLine*>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->PointCount(), 9u);
  EXPECT_EQ(twin->m_amplitude, 8.0f);
  EXPECT_EQ(twin->m_points[8].x, 8.0f);

  // One segment has no inner point: it stays straight.
  GKLightningLine straight(nullptr, &a, &b, 1, 0.5f, 8);
  straight.Update(0.1f);
  EXPECT_EQ(straight.m_points[0].x, 0.0f);
  EXPECT_EQ(straight.m_points[1].x, 8.0f);
  EXPECT_EQ(straight.m_points[1].y, 0.0f);
}

TEST_F(SceneEffectsTest, TheScannerFanAndLinesLieAtTheirAnglesAndTheSweepCrossesOnceASecond) {
  GKScannerEffect scanner(300, 80, 20);
  // Angles are measured from +z towards +x, in the plane y = 0, at the radius of 300.
  const auto at = [](double degrees) {
    const double r = degrees * 3.14159265358979 / 180;
    return Float3{static_cast<float>(300 * std::sin(r)), 0, static_cast<float>(300 * std::cos(r))};
  };
  const auto expectAt = [](const Float3& got, const Float3& want, const char* what, int i) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what << " " << i;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what << " " << i;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what << " " << i;
  };
  expectAt(scanner.FanVertex(0), {0, 0, 0}, "fan", 0);
  // Eight steps across from -40 degrees, seven back from +40 to -40.
  const double across[8] = {-40, -40 + 80.0 / 7, -40 + 160.0 / 7, -40 + 240.0 / 7,
                            40 - 240.0 / 7, 40 - 160.0 / 7, 40 - 80.0 / 7, 40};
  for (int i = 1; i <= 8; ++i) expectAt(scanner.FanVertex(i), at(across[i - 1]), "fan", i);
  // The way back starts one ray short of +40, since vertex 8 already lies there: vertex 9 uses
  // across[6] and vertex 15 uses across[0]. With the centre that makes 1 + 8 + 7 = 16 vertices.
  for (int j = 9; j <= 15; ++j) expectAt(scanner.FanVertex(j), at(across[16 - j - 1]), "fan", j);
  // Three lines from the centre: the two edges, then the sweep, which rests on the +40 edge until
  // the first update.
  const Float3 lines[6] = {{}, at(-40), {}, at(40), {}, at(40)};
  for (int i = 0; i < 6; ++i) expectAt(scanner.LineVertex(i), lines[i], "line", i);
  EXPECT_EQ(scanner.m_fan.type, 4);
  EXPECT_EQ(scanner.m_fan.count, 16);
  EXPECT_EQ(scanner.m_lines.type, 3);
  EXPECT_EQ(scanner.m_lines.count, 6);
  EXPECT_EQ(scanner.m_fanMaterial.flags, 7u);
  EXPECT_FLOAT_EQ(scanner.m_fanMaterial.diffuse[1], 0.7f);
  EXPECT_EQ(scanner.m_visible, 0);

  // The sweep stands at -40 + 80 x elapsed seconds: -20 after 0.25, and +20 after 0.75 in all.
  scanner.Update(0.25f);
  expectAt(scanner.LineVertex(5), at(-20), "sweep", 5);
  scanner.Update(0.5f);
  expectAt(scanner.LineVertex(5), at(20), "sweep", 5);

  // Drawn in the normal scene's translucent pass, nodded about x.
  gl.ClearCalls();
  scanner.Render(&gl, 0);
  // A nonzero answer to this option keeps even pass 1 from drawing.
  gl.Answer("GetOption(25)", int64_t{2});
  scanner.Render(&gl, 1);
  EXPECT_EQ(Draws(), 0u);
  gl.ClearAnswers();
  scanner.Render(&gl, 1);
  // One draw for the fan and one for the lines.
  EXPECT_EQ(Draws(), 2u);
  const std::vector<std::string> rotations = gl.CallsNamed("Rotate");
  ASSERT_EQ(rotations.size(), 1u);
  // Nod phase 0.75: (20 x 0.75 - 10) degrees = 5 degrees = 0.0872665 radians.
  EXPECT_EQ(rotations[0].find("Rotate(0.0872665"), 0u) << rotations[0];
}

TEST_F(SceneEffectsTest, AScannerLeavesItsParentAfterOneSecondAndPostsItsOwnUpdatesWithoutOne) {
  GK3DObject ship;
  auto* scanner = new GKScannerEffect(300, 80, 20);
  ship.AddChild(scanner);
  scanner->Post(0);
  EXPECT_EQ(scanner->m_enableupdates, 0);  // its parent updates it
  // Three quarter seconds leave the scanner attached; the fourth brings it to exactly 1, as 0.25
  // has no rounding error in binary.
  for (int i = 0; i < 3; ++i) ship.Update(0.25f);
  EXPECT_EQ(scanner->m_parent, &ship);
  ship.Update(0.25f);
  EXPECT_EQ(scanner->m_parent, nullptr);
  EXPECT_EQ(ship.m_child, nullptr);
  EXPECT_EQ(scanner->m_post, -1);
  // Owned here only once the scanner has left the ship, so that the two never hold it together.
  std::unique_ptr<GKScannerEffect> owned(scanner);

  // Posting again starts a fresh second. With no parent to drive it the scanner enables its own
  // updates, and turns them off when it ends.
  owned->Post(0);
  EXPECT_EQ(owned->m_enableupdates, 1);
  for (int i = 0; i < 4; ++i) owned->Update(0.25f);
  EXPECT_EQ(owned->m_post, -1);
  EXPECT_EQ(owned->m_enableupdates, 0);
  EXPECT_EQ(owned->m_nodPhase, 0.0f);

  std::unique_ptr<GKObject> copy(owned->Clone());
  auto* twin = dynamic_cast<GKScannerEffect*>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->m_sweepRadius, 300.0f);
  EXPECT_EQ(twin->m_nod, 20.0f);
}

TEST_F(SceneEffectsTest, APolygonIsBuiltOncePerChangeWithAClosedOutline) {
  GKPolygonEffect polygon;
  // An empty list leaves the built flag clear, so the vertices set next are taken without the test
  // resetting it.
  polygon.Render(&gl, 1);
  EXPECT_FALSE(polygon.m_built);
  EXPECT_EQ(Draws(), 0u);

  polygon.m_vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
  polygon.Render(&gl, 0);  // built at any pass, drawn in the translucent one
  EXPECT_TRUE(polygon.m_built);
  EXPECT_TRUE(polygon.m_closed);
  EXPECT_EQ(Draws(), 0u);
  EXPECT_EQ(polygon.m_fill.count, 3);
  EXPECT_EQ(polygon.m_fill.type, 4);
  EXPECT_EQ(polygon.m_outline.count, 4);
  EXPECT_EQ(polygon.m_outline.type, 2);
  // Three floats a vertex, so index 9 is the x of the fourth outline point.
  EXPECT_EQ(polygon.m_outline.positions[9], 0.0f);  // the closing copy
  EXPECT_EQ(polygon.m_fillMaterial.flags, 7u);
  polygon.Render(&gl, 1);
  EXPECT_EQ(Draws(), 2u);

  // A new list is taken only once the built flag is cleared; the owner
  // replaces the whole list, and none of its vertices is lost.
  polygon.m_vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  polygon.Render(&gl, 1);
  // Still the triangle's 3 + 1 points, although the list now holds four vertices.
  EXPECT_EQ(polygon.m_outline.count, 4);
  polygon.m_built = false;
  polygon.Render(&gl, 1);
  EXPECT_EQ(polygon.m_vertices.size(), 4u);
  EXPECT_EQ(polygon.m_vertices[3].z, 10.0f);
  EXPECT_EQ(polygon.m_fill.count, 4);
  EXPECT_EQ(polygon.m_outline.count, 5);
  // Index 12 is the x of the fifth, closing point; index 11 is the z of the last corner before it.
  EXPECT_EQ(polygon.m_outline.positions[12], 0.0f);
  EXPECT_EQ(polygon.m_outline.positions[11], 10.0f);
  std::unique_ptr<GKObject> copy(polygon.Clone());
  // A copy starts without vertices, so it needs a list of its own before it can draw.
  EXPECT_TRUE(static_cast<GKPolygonEffect*>(copy.get())->m_vertices.empty());
}

}  // namespace
