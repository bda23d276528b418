/*
 * Checks where a light is registered when it is posted and that unposting or destroying it undoes
 * this. With a driver, a directional light (type 0) takes a driver slot, while point and spot
 * lights (types 1 and 2) go into the supervisor's dynamic list and light octree. The driver must
 * be set before Post, since a directional light posted without one joins the dynamic lights
 * instead. The tests read the supervisor's lists, the octree and the recorded driver calls side by
 * side.
 */
#include "gk/scene/gklight.h"

#include <gtest/gtest.h>

#include <memory>

#include "gk/scene/sceneoctree.h"
#include "scenetest.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

using scenetest::SceneTest;

// Reads the light a driver slot holds as it is taken out, so the sanitizer
// sees a light freed before its removal.
class CheckingGKGL : public kestest::RecordingGKGL {
 public:
  void RemoveLight(int32_t index) override {
    GKLight* light = GetLight(index);
    // The colour has to be read before the base class empties the slot. An empty slot gives -1,
    // which no test uses as a colour.
    m_removedRed = light ? light->m_lightcolor[0] : -1.0f;
    RecordingGKGL::RemoveLight(index);
  }
  float m_removedRed = 0;
};

class LightTest : public SceneTest {
 protected:
  // Members are built before this body runs, so m_gl exists when the supervisor is given its
  // address.
  LightTest() { m_supervisor.SetGraphicsDriver(&m_gl); }
  int Found(const Float3& at, float radius) {
    // Cleared first so that hits from an earlier query cannot be counted again.
    OctreeResults().clear();
    return m_supervisor.m_lightoctree.QuerySphere(at, radius);
  }
  CheckingGKGL m_gl;
};

TEST_F(LightTest, StartsInvisibleWithTheDefaultValues) {
  GKLight light(1);
  EXPECT_EQ(light.m_lighttype, 1);
  EXPECT_EQ(light.m_radius, 100);
  EXPECT_EQ(light.m_baseradius, 100);
  EXPECT_EQ(light.m_visible, 0);
  EXPECT_EQ(light.m_range, 100);
  EXPECT_EQ(light.m_falloff[0], 1);
  EXPECT_EQ(light.m_falloff[1], 0);
  EXPECT_EQ(light.m_falloff[2], 0);
  EXPECT_EQ(light.m_coneangle, 0);
  EXPECT_EQ(light.m_octreeentry.object, nullptr);
  light.Render(&m_gl, 0);
  EXPECT_TRUE(m_gl.Calls().empty());
}

TEST_F(LightTest, DirectionalLightsAreHardwareLights) {
  auto light = std::make_unique<GKLight>(0);
  light->m_lightcolor[0] = 0.5f;
  light->Post(0);
  EXPECT_EQ(m_gl.Count("AddLight"), 1u);
  ASSERT_EQ(m_supervisor.m_hardwarelights.size(), 1u);
  EXPECT_EQ(m_supervisor.m_hardwarelights[0].index, 0);
  EXPECT_EQ(m_gl.GetLight(0), light.get());
  EXPECT_TRUE(m_supervisor.m_dynamiclights.empty());

  light->Unpost(0);
  EXPECT_EQ(m_gl.CallsNamed("RemoveLight"), (std::vector<std::string>{"RemoveLight(0)"}));
  // The colour set above shows that the slot still held this light when it was removed.
  EXPECT_EQ(m_gl.m_removedRed, 0.5f);
  EXPECT_TRUE(m_supervisor.m_hardwarelights.empty());
  EXPECT_EQ(light->m_post, -1);

  // Destroyed while posted: removed from the driver before the memory goes.
  light->Post(7);
  // Reset so that the 0.5 below must come from the second removal.
  m_gl.m_removedRed = 0;
  light.reset();
  EXPECT_EQ(m_gl.Count("RemoveLight"), 2u);
  EXPECT_EQ(m_gl.m_removedRed, 0.5f);
  EXPECT_TRUE(m_supervisor.m_hardwarelights.empty());
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(LightTest, PointAndSpotLightsJoinTheLightOctree) {
  GKLight point(1), spot(2);
  point.m_pos = {0, 0, 0};
  spot.m_pos = {1000, 0, 0};
  point.Post(0);
  spot.Post(0);
  EXPECT_EQ(m_gl.Count("AddLight"), 0u);
  // Posting widens the default radius of 100: twice for the point light, three times for the spot.
  EXPECT_EQ(point.m_radius, 200);
  EXPECT_EQ(spot.m_radius, 300);
  EXPECT_EQ(point.m_octreeentry.object, &point);
  // This query reaches down to x = 190, inside the point light's 200. The next reaches up to 810,
  // past the spot's near edge at 700. With the unwidened 100, both would miss.
  EXPECT_EQ(Found({250, 0, 0}, 60), 1);
  EXPECT_EQ(Found({750, 0, 0}, 60), 1);

  // Posting again keeps one registration with the same radius.
  point.Post(0);
  // The radius is worked out from the base again, not from the widened value, which would give
  // 400.
  EXPECT_EQ(point.m_radius, 200);
  EXPECT_EQ(m_supervisor.m_dynamiclights.size(), 2u);
  EXPECT_EQ(Found({0, 0, 0}, 1), 1);

  point.Unpost(0);
  EXPECT_EQ(point.m_octreeentry.object, nullptr);
  EXPECT_EQ(Found({0, 0, 0}, 1), 0);
  EXPECT_EQ(m_supervisor.m_dynamiclights.size(), 1u);
}

TEST_F(LightTest, CopiesAreNotFiled) {
  GKLight source(1);
  source.m_lightcolor[1] = 0.75f;
  source.m_coneangle = 0.5f;
  source.Post(0);
  std::unique_ptr<GKObject> clone(source.Clone());
  auto* copy = dynamic_cast<GKLight*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_lighttype, 1);
  EXPECT_EQ(copy->m_lightcolor[1], 0.75f);
  EXPECT_EQ(copy->m_coneangle, 0.5f);
  EXPECT_EQ(copy->m_post, -1);
  // The source is in the octree at this point, but its entry belongs to the source; the copy gets
  // cells of its own when it is posted.
  EXPECT_EQ(copy->m_octreeentry.object, nullptr);
  for (SceneOctreeNode* cell : copy->m_octreeentry.cells) EXPECT_EQ(cell, nullptr);
  copy->Post(0);
  EXPECT_EQ(copy->m_octreeentry.object, copy);
  // Source and copy share one position, so the small sphere finds both.
  EXPECT_EQ(Found(copy->m_pos, 1), 2);
}

TEST_F(LightTest, WithoutADriverADirectionalLightIsDynamic) {
  m_supervisor.SetGraphicsDriver(nullptr);
  GKLight sun(0);
  sun.Post(0);
  EXPECT_EQ(m_supervisor.m_dynamiclights.size(), 1u);
  // Widened like a point light, from 100 to 200.
  EXPECT_EQ(sun.m_radius, 200);
  sun.Unpost(0);
  EXPECT_TRUE(m_supervisor.m_dynamiclights.empty());
  EXPECT_EQ(m_gl.Count("RemoveLight"), 0u);
}

}  // namespace
