// The supervisor's lights: hardware and dynamic lights, their links to the
// mesh objects they reach and the lights gathered for a drawn part.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/scene/sceneoctree.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/supervisor.h"
#include "platform/headless.h"
#include "tests/gk/supervisor/reports.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// Posts lights and mesh objects to a real supervisor and checks its light lists, its two link maps
// and the lights gathered for a part. With the recording driver set, directional lights (type 0)
// go to the hardware list and the other types to the dynamic one; without it all are dynamic, so
// UseDriver has to come before the first AddLight. Dynamic lights are linked to the objects they
// reach, and GatherLights reads those links. The fixture owns the lights and objects, and the
// supervisor holds plain pointers to them.
class LightsTest : public testing::Test {
 protected:
  LightsTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    InitOctreeResults();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
  }
  // Members are destroyed in reverse order, so lights and meshes go before the supervisor and must
  // be taken out of its lists first. The shader light limit is a global that one test lowers;
  // restoring it here covers a test that stopped early at a failed assertion.
  ~LightsTest() override {
    g_max_shader_lights = 10;
    for (auto& light : lights) supervisor->RemoveLight(light.get());
    while (!supervisor->m_meshobjectList.empty()) supervisor->RemoveMeshObject(supervisor->m_meshobjectList.begin());
  }

  // The supervisor gets a pointer to gl, which is declared before it and so outlives it.
  void UseDriver() { supervisor->SetGraphicsDriver(&gl); }

  // Makes a light the fixture owns but does not post; the caller passes it to AddLight. The
  // pointer stays good as the vector grows, since the vector holds unique_ptrs.
  GKLight* Light(int32_t type, Float3 pos, float radius = 10, float range = 10, float colour = 1) {
    lights.push_back(std::make_unique<GKLight>(type));
    GKLight* l = lights.back().get();
    l->m_pos = pos;
    l->SetRadius(radius);
    l->m_range = range;
    for (float& c : l->m_lightcolor) c = colour;
    return l;
  }

  GKMeshObject* Mesh(Float3 pos, float radius = 1) {
    auto* mesh = new GKMesh();
    mesh->m_radius = radius;
    meshes.push_back(std::make_unique<GKMeshObject>(mesh));
    GKMeshObject* m = meshes.back().get();
    m->m_pos = pos;
    m->m_radius = radius;
    return m;
  }

  // Counts the pair in both maps: 2 is one link filed on each side, 0 is none, 1 means the sides
  // disagree, and more than 2 means a link was filed twice.
  size_t Links(GKLight* light, GKMeshObject* mesh) const {
    size_t n = 0;
    auto [a, b] = supervisor->m_lightmeshlinks.equal_range(light);
    for (auto it = a; it != b; ++it) n += it->second == mesh;
    auto [c, d] = supervisor->m_meshlightlinks.equal_range(mesh);
    for (auto it = c; it != d; ++it) n += it->second == light;
    return n;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  std::vector<std::unique_ptr<GKMeshObject>> meshes;
  std::vector<std::unique_ptr<GKLight>> lights;
};

TEST_F(LightsTest, DynamicLightsWidenTheirBaseRadiusOncePerPost) {
  struct Case {
    int32_t type;
    float radius;
  };
  // From a base of 10, types 0 and 1 are doubled to 20 and type 2 is tripled to 30.
  for (const Case& c : {Case{0, 20}, Case{1, 20}, Case{2, 30}}) {
    SCOPED_TRACE(c.type);
    GKLight* light = Light(c.type, {0, 0, 0}, 10);
    EXPECT_EQ(supervisor->AddLight(light), -1);
    EXPECT_FLOAT_EQ(light->m_radius, c.radius);
    // Had the widening started from the current radius, the second post would give 40 or 90.
    EXPECT_EQ(supervisor->AddLight(light), -1);  // reposted
    EXPECT_FLOAT_EQ(light->m_radius, c.radius);
  }
  // Without a driver even the directional light is dynamic, and is found
  // there on removal.
  ASSERT_EQ(supervisor->m_dynamiclights.size(), 3u);
  supervisor->RemoveLight(lights[0].get());
  EXPECT_EQ(supervisor->m_dynamiclights.size(), 2u);
  EXPECT_EQ(lights[0]->m_octreeentry.object, nullptr);
}

TEST_F(LightsTest, AFullDriverAnswersMinusOneAndTheLightStaysListed) {
  UseDriver();
  // The recording driver has eight slots, and AddLight passes back the slot number, 0 to 7.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(supervisor->AddLight(Light(0, {0, 0, 0})), i);
  GKLight* ninth = Light(0, {0, 0, 0});
  EXPECT_EQ(supervisor->AddLight(ninth), -1);
  // The ninth light has no slot but is still listed as hardware, so the list can be longer than
  // what the driver holds.
  ASSERT_EQ(supervisor->m_hardwarelights.size(), 9u);
  EXPECT_EQ(supervisor->m_hardwarelights.back().light, ninth);
  EXPECT_TRUE(supervisor->m_dynamiclights.empty());
  // The second entry can be swapped for a background's own light.
  GKLight* other = Light(0, {0, 0, 0});
  // Both the supervisor's list and the driver's slot 1 have to change, or the two would disagree
  // about the second light.
  supervisor->SetSecondLight(other);
  EXPECT_EQ(supervisor->m_hardwarelights[1].light, other);
  EXPECT_EQ(gl.GetLight(1), other);
  supervisor->ClearLights();
  EXPECT_TRUE(supervisor->m_hardwarelights.empty());
}

// Many lights over many objects in one place: each object's lights come in
// the order they were linked, and taking lights out leaves exactly the
// others' links, on both sides.
TEST_F(LightsTest, ManyLightsOverManyObjectsLinkInOrderAndUnlinkExactly) {
  constexpr int kCount = 32;
  std::vector<GKMeshObject*> objects;
  for (int i = 0; i < kCount; ++i) {
    // Objects stand at x = 0..3 and lights at x = 1, y = 0..2, so with a radius of 50 every light
    // reaches every object: 32 * 32 = 1024 links in each map.
    objects.push_back(Mesh({static_cast<float>(i % 4), 0, 0}));
    supervisor->AddMeshObject(objects.back());
  }
  std::vector<GKLight*> placed;
  for (int i = 0; i < kCount; ++i) {
    placed.push_back(Light(1, {1, static_cast<float>(i % 3), 0}, 50));
    supervisor->AddLight(placed.back());
  }
  ASSERT_EQ(supervisor->m_lightmeshlinks.size(), size_t{kCount * kCount});
  for (GKMeshObject* object : objects) {
    std::vector<GKLight*> seen;
    auto [first, last] = supervisor->m_meshlightlinks.equal_range(object);
    for (auto it = first; it != last; ++it) seen.push_back(it->second);
    EXPECT_EQ(seen, placed);
  }
  // Takes out the 16 even lights, leaving 16 * 32 = 512 links on each side. The odd lights must
  // keep both of theirs.
  for (int i = 0; i < kCount; i += 2) supervisor->UnlinkLight(placed[static_cast<size_t>(i)]);
  EXPECT_EQ(supervisor->m_lightmeshlinks.size(), size_t{kCount * kCount / 2});
  EXPECT_EQ(supervisor->m_meshlightlinks.size(), size_t{kCount * kCount / 2});
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(Links(placed[static_cast<size_t>(i)], objects[static_cast<size_t>(i)]), i % 2 ? 2u : 0u);
  // Removes the remaining links from the object's side, so both ways of unlinking must clear both
  // maps.
  for (GKMeshObject* object : objects) supervisor->UnlinkMeshObject(object);
  EXPECT_TRUE(supervisor->m_lightmeshlinks.empty());
  EXPECT_TRUE(supervisor->m_meshlightlinks.empty());
}

TEST_F(LightsTest, LinksFollowTheMeshObjectAcrossCellsAndUnlinkBothWays) {
  GKMeshObject* mesh = Mesh({0, 0, 0});
  supervisor->AddMeshObject(mesh);
  GKLight* near = Light(1, {5, 0, 0});
  GKLight* far = Light(1, {5000, 0, 0});
  supervisor->AddLight(near);
  supervisor->AddLight(far);
  EXPECT_EQ(Links(near, mesh), 2u);
  EXPECT_EQ(Links(far, mesh), 0u);
  supervisor->UpdateMeshLinks();  // the new object's own links come too
  // Still 2 and not 4: relinking an object must not file a link it already has again.
  EXPECT_EQ(Links(near, mesh), 2u);

  // The position is written directly, with no call to tell the supervisor; UpdateMeshLinks has to
  // notice the move by itself.
  mesh->m_pos = {5000, 3, 0};
  supervisor->UpdateMeshLinks();
  EXPECT_EQ(Links(near, mesh), 0u);
  EXPECT_EQ(Links(far, mesh), 2u);
  EXPECT_EQ(mesh->m_relink, 0);

  supervisor->UnlinkLight(far);
  EXPECT_EQ(Links(far, mesh), 0u);
  EXPECT_TRUE(supervisor->m_lightmeshlinks.empty());
  EXPECT_TRUE(supervisor->m_meshlightlinks.empty());
  // Moving the light back to the object relinks it at the light update.
  far->m_pos = {5000, 3, 0};
  supervisor->LinkLight(far);
  EXPECT_EQ(Links(far, mesh), 2u);
  supervisor->UnlinkMeshObject(mesh);
  EXPECT_TRUE(supervisor->m_lightmeshlinks.empty());
  EXPECT_TRUE(supervisor->m_meshlightlinks.empty());
}

TEST_F(LightsTest, GatherTakesHardwareLightsThenReachingColouredLinkedLights) {
  UseDriver();
  GKLight* sun = Light(0, {0, 0, 1});
  GKLight* moon = Light(0, {0, 1, 0});
  supervisor->AddLight(sun);
  supervisor->AddLight(moon);
  GKMeshObject* mesh = Mesh({0, 0, 0});
  supervisor->AddMeshObject(mesh);
  GKLight* lamp = Light(1, {3, 0, 0});
  // Nearest of the three and well within reach, so only its zero colour can keep it out.
  GKLight* black = Light(1, {1, 0, 0}, 10, 10, 0.0f);
  GKLight* spot = Light(2, {0, 2, 0});
  for (GKLight* l : {lamp, black, spot}) supervisor->AddLight(l);

  std::vector<GatheredLight> out;
  // Four are the sun, the moon, the lamp and the spot.
  ASSERT_EQ(supervisor->GatherLights({0, 0, 0}, 1, out, mesh), 4);
  EXPECT_EQ(out[0].light, sun);
  // Hardware keys count up from -100, which puts them ahead of any dynamic light, whose key is a
  // squared distance and so never negative.
  EXPECT_EQ(out[0].key, -100.0f);
  EXPECT_EQ(out[1].light, moon);
  EXPECT_EQ(out[1].key, -99.0f);
  for (int i = 2; i < 4; ++i) EXPECT_NE(out[i].light, black);
  // The lamp is 3 away, so its key is 9. Its place is left open because the order of so few lights
  // is not part of what is promised here.
  EXPECT_FLOAT_EQ(out[2].light == lamp ? out[2].key : out[3].key, 9.0f);

  // Without an object, or with two shader lights at most, only hardware.
  EXPECT_EQ(supervisor->GatherLights({0, 0, 0}, 1, out, nullptr), 2);
  g_max_shader_lights = 2;
  EXPECT_EQ(supervisor->GatherLights({0, 0, 0}, 1, out, mesh), 2);
  g_max_shader_lights = 10;

  // First light only: the driver's light 0.
  supervisor->m_firstLightOnly = 1;
  ASSERT_EQ(supervisor->GatherLights({0, 0, 0}, 1, out, mesh), 1);
  EXPECT_EQ(out[0].light, sun);
  EXPECT_EQ(out[0].key, -100.0f);
  supervisor->m_firstLightOnly = 0;
}

TEST_F(LightsTest, MoreThanTenGatheredLightsComeBackSorted) {
  UseDriver();
  supervisor->AddLight(Light(0, {0, 0, 1}));
  GKMeshObject* mesh = Mesh({0, 0, 0});
  supervisor->AddMeshObject(mesh);
  // Dynamic lights farther first, at distances 9, 8, ... along x.
  for (int i = 0; i < 10; ++i) supervisor->AddLight(Light(1, {9.0f - static_cast<float>(i), 0, 0}));
  std::vector<GatheredLight> out;
  for (int count : {10, 11}) {
    SCOPED_TRACE(count);
    // The last light, at distance 0, is taken out for the first round: one hardware and nine
    // dynamic lights make 10, which stay in link order. Putting it back makes 11, and the result
    // must come sorted.
    if (count == 10) supervisor->RemoveLight(lights.back().get());
    else supervisor->AddLight(lights.back().get());
    ASSERT_EQ(supervisor->GatherLights({0, 0, 0}, 1, out, mesh), count);
    EXPECT_EQ(out[0].key, -100.0f);
    bool ascending = true, descendingTail = true;
    // Starts at 1 because the hardware light's -100 in front would spoil the descending check.
    for (int i = 1; i + 1 < count; ++i) {
      ascending = ascending && out[i].key <= out[i + 1].key;
      descendingTail = descendingTail && out[i].key >= out[i + 1].key;
    }
    if (count == 11) {
      EXPECT_TRUE(ascending);
    } else {
      // The links come in the order the lights were filed: farther first.
      EXPECT_TRUE(descendingTail);
    }
  }
}

TEST_F(LightsTest, RemovingAForeignMeshNodeReportsAndChangesNothing) {
  supervisor->AddMeshObject(Mesh({0, 0, 0}));
  // A node of another list that points to the same object: the removal has to look for the node,
  // not for the object it holds.
  GKObjectList elsewhere{meshes.back().get()};
  supervisortest::AssertCapture reports;
  supervisor->RemoveMeshObject(elsewhere.begin());
  EXPECT_EQ(reports.expressions, std::vector<std::string>{"__i != m_meshobjectList.end()"});
  EXPECT_EQ(reports.files, std::vector<std::string>{"supervisor"});
  EXPECT_EQ(supervisor->m_meshobjectList.size(), 1u);
  // The object's own node works, and the object leaves the octree as well as the list.
  supervisor->RemoveMeshObject(supervisor->m_meshobjectList.begin());
  EXPECT_TRUE(supervisor->m_meshobjectList.empty());
  EXPECT_EQ(meshes.back()->m_octreeentry.object, nullptr);
}

}  // namespace
