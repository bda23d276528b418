// The supervisor's mesh object and fog volume lists as mesh objects reach
// them through posting, the fog state of points and objects against fog
// volumes, and the render buckets.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "gk/scene/gkmeshobject.h"
#include "gk/scene/sceneoctree.h"
#include "gk/supervisor/fogshell.h"
#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"
#include "objectengine/modelqueries.h"
#include "platform/headless.h"
#include "tests/gk/supervisor/reports.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// A closed box of the given half-extents round the origin, every face
// wound so that its normal points out.
obbtest::ModelPtr Box(Float3 h) {
  // Bits 0, 1 and 2 of a corner's index pick the sign of x, y and z, so corner 5 is (h.x, -h.y,
  // h.z).
  std::vector<Float3> verts;
  for (int i = 0; i < 8; ++i) verts.push_back({i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
  std::vector<std::array<uint16_t, 3>> faces;
  // Each face as four corners in turn round it, with its outward axis.
  const struct {
    std::array<uint16_t, 4> c;
    Float3 out;
  } quads[] = {{{0, 2, 6, 4}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}}, {{0, 1, 5, 4}, {0, -1, 0}},
               {{2, 3, 7, 6}, {0, 1, 0}},  {{0, 1, 3, 2}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}}};
  for (const auto& q : quads) {
    const Float3 a = verts[q.c[0]], b = verts[q.c[1]], c = verts[q.c[2]];
    const Float3 e = b - a, f = c - a;
    const Float3 n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
    // The cross product shows which way corners 0, 1, 2 face; swapping the last two corners of
    // each triangle turns it round. For {0, 2, 6, 4} the product points along +x while the outward
    // axis is -x, so the faces become {0, 6, 2} and {0, 4, 6}.
    if (Dot(n, q.out) > 0) {
      faces.push_back({q.c[0], q.c[1], q.c[2]});
      faces.push_back({q.c[0], q.c[2], q.c[3]});
    } else {
      faces.push_back({q.c[0], q.c[2], q.c[1]});
      faces.push_back({q.c[0], q.c[3], q.c[2]});
    }
  }
  return obbtest::Read(obbtest::TreeOver(verts, faces));
}

// Gives each test its own supervisor and owns the objects and shapes it posts. Members are
// destroyed in reverse order: meshes, then the models they point to, then the supervisor, and the
// working directory guard before the directory.
class SceneListsTest : public testing::Test {
 protected:
  SceneListsTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    InitOctreeResults();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    // The object engine's query, as the program registers it at start-up.
    SetFogShellDistance(&DistanceToObjectModel);
  }
  ~SceneListsTest() override {
    // Unposts what a test left on a list while the supervisor still exists; a post number of -1
    // marks an object that is on none.
    for (auto& m : meshes)
      if (m->m_post != -1) m->Unpost(m->m_post);
    SetFogShellDistance(nullptr);
  }

  // The fixture owns the object, so tests hold plain pointers that stay valid until meshes is
  // cleared or destroyed. The radius is set on both the mesh and the object.
  GKMeshObject* Mesh(Float3 pos = {0, 0, 0}, float radius = 1) {
    auto* mesh = new GKMesh();
    mesh->m_radius = radius;
    meshes.push_back(std::make_unique<GKMeshObject>(mesh));
    GKMeshObject* m = meshes.back().get();
    m->m_pos = pos;
    m->m_radius = radius;
    return m;
  }

  // A box volume of half-extents h at pos, fog thickness 2.
  GKMeshObject* Volume(Float3 pos, Float3 h = {10, 10, 10}) {
    models.push_back(Box(h));
    GKMeshObject* v = Mesh(pos);
    // A borrowed pointer: models keeps the shape alive for as long as the object.
    v->m_volumeshape = models.back().get();
    v->m_fogthickness = 2;
    return v;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  std::unique_ptr<Supervisor> supervisor;
  std::vector<obbtest::ModelPtr> models;
  std::vector<std::unique_ptr<GKMeshObject>> meshes;
};

bool Holds(const GKObjectList& list, const GKObject* object) {
  for (const GKObject* o : list)
    if (o == object) return true;
  return false;
}

// Lists 3 and 5 lead to the background and fog lists; the other numbers tried, -2 among them, lead
// to the mesh list.
TEST_F(SceneListsTest, MeshObjectsGoToTheMeshFogOrBackgroundListByNumber) {
  struct Case {
    int list;
    GKObjectList Supervisor::*target;
  } cases[] = {{0, &Supervisor::m_meshobjectList},  {1, &Supervisor::m_meshobjectList},
               {2, &Supervisor::m_meshobjectList},  {-2, &Supervisor::m_meshobjectList},
               {4, &Supervisor::m_meshobjectList},  {3, &Supervisor::m_backgroundlist},
               {5, &Supervisor::m_fogvolumeobjectList}};
  std::vector<GKObjectList*> all = {&supervisor->m_meshobjectList, &supervisor->m_fogvolumeobjectList,
                                    &supervisor->m_backgroundlist, &supervisor->m_scenelist,
                                    &supervisor->m_foregroundlist, &supervisor->m_overlaylist};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    GKMeshObject* m = Mesh();
    m->m_animtime = 5;
    m->Post(c.list);
    EXPECT_EQ(m->m_animtime, 0);
    GKObjectList& target = (*supervisor).*c.target;
    // Checks all six lists, so an object that also landed on a second list would fail here.
    for (GKObjectList* list : all) EXPECT_EQ(Holds(*list, m), list == &target);
    // A background object is posted without a valid handle, so code must not take m_handlevalid as
    // the sign of being posted.
    EXPECT_EQ(m->m_handlevalid, c.list != 3);
    m->Unpost(c.list);
    for (GKObjectList* list : all) EXPECT_FALSE(Holds(*list, m));
    EXPECT_EQ(m->m_handlevalid, 0);
    EXPECT_EQ(m->m_post, -1);
  }
}

// A walk remembers the node it will visit next. Unposting that object must advance the saved
// iterator, or the walk would go on from an erased node.
TEST_F(SceneListsTest, RemovingTheNodeAMeshOrFogWalkVisitsNextMovesItOn) {
  for (int list : {0, 5}) {
    SCOPED_TRACE(list);
    GKMeshObject* a = Mesh();
    GKMeshObject* b = Mesh();
    GKMeshObject* c = Mesh();
    for (GKMeshObject* m : {a, b, c}) m->Post(list);
    // The walk has visited a and would visit b next.
    supervisor->m_walkingmeshes = 1;
    // With a, b and c posted in turn, removing b has to leave the pending node at c.
    supervisor->m_meshpendingnode = b->m_handle;
    b->Unpost(list);
    ASSERT_NE(supervisor->m_meshpendingnode, GKObjectList::iterator{});
    EXPECT_EQ(*supervisor->m_meshpendingnode, c);
    // Once the walk is over the pending node is left alone.
    supervisor->m_walkingmeshes = 0;
    a->Unpost(list);
    EXPECT_EQ(*supervisor->m_meshpendingnode, c);
    c->Unpost(list);
  }
}

TEST_F(SceneListsTest, ForeignNodesReportAndChangeNothing) {
  GKMeshObject* mesh = Mesh();
  GKMeshObject* fog = Volume({0, 0, 0});
  mesh->Post(0);
  fog->Post(5);
  GKObjectList other{mesh};
  supervisortest::AssertCapture reports;
  supervisor->RemoveMeshObject(other.begin());
  supervisor->RemoveFogVolume(other.begin());
  // A node of the mesh list is as foreign to the fog list as one from an unrelated list.
  supervisor->RemoveFogVolume(mesh->m_handle);
  EXPECT_EQ(reports.expressions,
            (std::vector<std::string>{"__i != m_meshobjectList.end()", "__i != m_fogvolumeobjectList.end()",
                                      "__i != m_fogvolumeobjectList.end()"}));
  EXPECT_EQ(supervisor->m_meshobjectList.size(), 1u);
  EXPECT_EQ(supervisor->m_fogvolumeobjectList.size(), 1u);
}

// State 0 is outside, 1 is near the surface and 2 is deep inside. Inside, the near band is the
// radius plus the fog thickness; outside, it is the radius alone. The cube's face is at x = 110:
// 107.5 is 2.5 deep, under 1 + 2, so 1; 106.5 is 3.5 deep, so 2; 110.5 is 0.5 out, so 1; 112 is 2
// out, so 0.
TEST_F(SceneListsTest, FogVolumeStateAgainstABox) {
  GKMeshObject* cube = Volume({100, 0, 0});
  // Long along x; turned a quarter round z it lies along world y.
  GKMeshObject* bar = Volume({0, 0, 0}, {10, 4, 4});
  // After the turn the bar reaches 4 along world x and 10 along world y. A point at y = 5 is
  // therefore deep, while one at x = 5 is outside; without the orientation the two answers would
  // change.
  QuatFromTo(bar->m_orient, {1, 0, 0}, {0, 1, 0});
  struct Case {
    const char* name;
    GKMeshObject* volume;
    Float3 point;
    float radius;
    int32_t state;
  } cases[] = {
      {"deep inside", cube, {100, 0, 0}, 1, 2},
      {"inside within radius and thickness", cube, {107.5f, 0, 0}, 1, 1},
      {"inside just beyond them", cube, {106.5f, 0, 0}, 1, 2},
      {"outside within the radius", cube, {110.5f, 0, 0}, 1, 1},
      {"outside beyond the radius", cube, {112, 3, 0}, 1, 0},
      {"a point outside with radius 0", cube, {90, 20, 0}, 0, 0},
      {"turned: deep along world y", bar, {0, 5, 0}, 0, 2},
      {"turned: near its end", bar, {0, 9, 0}, 0, 1},
      {"turned: beyond its side along world x", bar, {5, 0, 0}, 0, 0},
      {"turned: its side within the radius", bar, {4.5f, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FogVolumeState(c.point, c.radius, c.volume), c.state) << c.name;
  GKMeshObject* shapeless = Mesh({100, 0, 0});
  EXPECT_EQ(FogVolumeState({100, 0, 0}, 1, shapeless), 0);
  // With no query registered a shell cannot be tested: outside, as a
  // volume without one.
  SetFogShellDistance(nullptr);
  EXPECT_EQ(FogVolumeState({100, 0, 0}, 1, cube), 0);
}

// Posting a volume overwrites the state of listed objects, using that volume alone. Posting an
// object takes the largest of its present state and its states against the volumes.
TEST_F(SceneListsTest, MeshObjectsOnlyRaiseTheirFogStateNewVolumesReplaceIt) {
  GKMeshObject* inside = Mesh({100, 0, 0});
  GKMeshObject* outside = Mesh({300, 0, 0});
  EXPECT_EQ(inside->m_foglevel, -1);
  // Posted before any volume: unchanged.
  inside->Post(0);
  outside->Post(0);
  EXPECT_EQ(inside->m_foglevel, -1);
  // A new volume sets every listed object's state.
  Volume({100, 0, 0})->Post(5);
  EXPECT_EQ(inside->m_foglevel, 2);
  EXPECT_EQ(outside->m_foglevel, 0);
  // A second volume far from both replaces the states.
  Volume({0, 500, 0})->Post(5);
  EXPECT_EQ(inside->m_foglevel, 0);
  EXPECT_EQ(outside->m_foglevel, 0);
  // Posting raises to the largest state against all volumes, never lowers.
  inside->Unpost(0);
  // Starting again from -1, the object meets both volumes, with states 2 and 0, and keeps 2.
  inside->m_foglevel = -1;
  inside->Post(0);
  EXPECT_EQ(inside->m_foglevel, 2);
  outside->Unpost(0);
  // Both volumes give 0 at x = 300, so the 1 set by hand has to survive the post.
  outside->m_foglevel = 1;
  outside->Post(0);
  EXPECT_EQ(outside->m_foglevel, 1);
}

TEST_F(SceneListsTest, TheCameraFogStateIsTheEyesLargestAgainstTheVolumes) {
  // The state is -1 until a camera view has been set; with a view but no volumes it is 0.
  EXPECT_EQ(supervisor->CameraFogState(), -1);
  const Float3 inside{100, 0, 0}, near{109.5f, 0, 0}, far{0, 0, 0};
  supervisor->SetCameraView(0, &inside, nullptr, nullptr);
  EXPECT_EQ(supervisor->CameraFogState(), 0);
  GKMeshObject* v = Volume({100, 0, 0});
  v->Post(5);
  struct Case {
    int32_t view;
    const Float3* eye;
    int32_t state;
  } cases[] = {{0, &inside, 2}, {1, &near, 1}, {2, &far, 0}, {0, nullptr, 2}};
  for (const Case& c : cases) {
    supervisor->SetCameraView(c.view, c.eye, nullptr, nullptr);
    EXPECT_EQ(supervisor->CameraFogState(), c.state) << c.view;
  }
  v->Unpost(5);
  // The view is set again after the volume has gone, and the state is then read as 0.
  supervisor->SetCameraView(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(supervisor->CameraFogState(), 0);
}

// Flag 0x8000 is decided first, so 0x8001 goes to the flagged bucket although bit 1 alone means
// translucent. Flag 2 has no say and leaves the part opaque.
TEST_F(SceneListsTest, RenderNodesGoToTheBucketTheirMaterialFlagsName) {
  struct Case {
    uint32_t flags;
    RenderNodeList Supervisor::*bucket;
  } cases[] = {{0, &Supervisor::m_opaquebucket},
               {2, &Supervisor::m_opaquebucket},
               {1, &Supervisor::m_translucentbucket},
               {0x8000, &Supervisor::m_flaggedbucket},
               {0x8001, &Supervisor::m_flaggedbucket}};
  GKMeshObject* mesh = Mesh();
  mesh->Post(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SuperMaterial material;
    material.flags = c.flags;
    GKPrimitive geometry;
    geometry.material = &material;
    MeshPart part{&geometry, nullptr, nullptr};
    RenderNodeList& bucket = (*supervisor).*c.bucket;
    RenderNodeList::iterator node = supervisor->AddRenderNode(&part, mesh);
    // A total of one over the three buckets shows that the node was not added to a second one.
    EXPECT_EQ(supervisor->m_opaquebucket.size() + supervisor->m_translucentbucket.size() +
                  supervisor->m_flaggedbucket.size(),
              1u);
    ASSERT_EQ(bucket.size(), 1u);
    EXPECT_EQ(bucket.front().part, &part);
    EXPECT_EQ(bucket.front().mesh, mesh);
    // The node holds the addresses of part and mesh, so it has to go before part leaves scope at
    // the end of this round.
    supervisor->RemoveRenderNode(node);
    EXPECT_TRUE(bucket.empty());
  }
  // Unposting gives back every render node the object holds.
  SuperMaterial opaque, translucent;
  translucent.flags = 1;
  GKPrimitive g1, g2;
  g1.material = &opaque;
  g2.material = &translucent;
  MeshPart p1{&g1, nullptr, nullptr}, p2{&g2, nullptr, nullptr};
  // Storing the returned iterators in m_prims is what lets Unpost find the nodes, even when they
  // lie in different buckets.
  mesh->m_prims.push_back(supervisor->AddRenderNode(&p1, mesh));
  mesh->m_prims.push_back(supervisor->AddRenderNode(&p2, mesh));
  mesh->Unpost(0);
  EXPECT_TRUE(mesh->m_prims.empty());
  EXPECT_TRUE(supervisor->m_opaquebucket.empty());
  EXPECT_TRUE(supervisor->m_translucentbucket.empty());
  EXPECT_TRUE(supervisor->m_meshobjectList.empty());
}

// Destroying the supervisor has to detach objects that are still posted, clearing their handle
// flag and list pointer, since the lists those refer to are gone.
TEST_F(SceneListsTest, ObjectsStillPostedOutliveTheSupervisor) {
  GKMeshObject* mesh = Mesh();
  GKMeshObject* fog = Volume({0, 0, 0});
  GKMeshObject* back = Mesh();
  mesh->Post(0);
  fog->Post(5);
  back->Post(3);
  supervisor.reset();
  for (GKMeshObject* m : {mesh, fog, back}) {
    EXPECT_EQ(m->m_handlevalid, 0);
    EXPECT_EQ(m->m_postlist, nullptr);
  }
  // Emptying meshes here also leaves the fixture's destructor nothing to unpost.
  meshes.clear();  // unposting without a supervisor touches no list
}

}  // namespace
