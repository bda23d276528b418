/*
 * Checks how a mesh object picks a level of detail and how its parts enter and leave the
 * supervisor's render buckets. The fixture fixes one camera and one display height, so expected
 * choices and distances follow from position, radius and bias alone. Post puts the object on a
 * supervisor list, UpdateLOD then fills or empties the buckets with render nodes for the chosen
 * mesh, and Unpost has to come before deletion or the destructor reports. The remaining tests
 * cover the animation clock, direct drawing, shadow casters, cloning and named parameters.
 */
#include "gk/scene/gkmeshobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/scene/lodsettings.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/gk/scene/scenetest.h"
#include "tests/support/namedlocale.h"

namespace {

using meshtest::MeshTest;
using meshtest::Triangles;

// A camera at the origin looking down +z with a 90-degree field of view
// (half-angle tangent 1) on a display 768 pixels high.
class MeshObjectTest : public MeshTest {
 protected:
  MeshObjectTest() {
    m_gl.m_height = 768;
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    m_supervisor.SetCameraView(0, &eye, &forward, &up);
    m_supervisor.SetFieldOfView(90);
  }
  // The level-of-detail bias is a global that ChooseLOD reads, so a value left by one test would
  // change the choices in the next.
  ~MeshObjectTest() override { g_scene_lod_scale = 0; }

  // A mesh of that radius with an opaque and a translucent part.
  GKMesh* Mesh(float radius) {
    // The new mesh's first reference passes to the object built from it: ShadowCastersAndCopies
    // finds exactly two references once an object and its clone share one mesh.
    auto* mesh = new GKMesh;
    mesh->m_radius = radius;
    mesh->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, nullptr);
    GKPrimitive* glass = Triangles(3, {0, 1, 2});
    // The blend flag is what sends this part to m_translucentparts; the part above has no material
    // and lands in m_opaqueparts.
    glass->material = new SuperMaterial;
    glass->material->flags = kMaterialBlend;
    mesh->AddPart(glass, nullptr, nullptr, nullptr, nullptr);
    return mesh;
  }

  // The parts of the nodes in a bucket.
  static std::vector<MeshPart*> Parts(const RenderNodeList& bucket) {
    std::vector<MeshPart*> out;
    for (const RenderNode& node : bucket) out.push_back(node.part);
    return out;
  }
};

TEST_F(MeshObjectTest, ChooseLODComparesTheSizeRatioWithTheThresholdsFromTheLast) {
  GKMesh* near = Mesh(1);
  GKMesh* mid = Mesh(1);
  GKMesh* far = Mesh(1);
  GKMeshObject object(near, mid, far);  // thresholds 1.0, -1, 0.02
  EXPECT_EQ(object.m_radius, 1);
  struct Case {
    const char* what;
    Float3 pos;
    float bias;
    GKMesh* mesh;
    float distance;
  };
  // The last three cases are culled: the first mesh comes back with distance 0. At z = -0.01 the
  // sphere still reaches z = 0.99, which is not far enough. At distance 800 its diameter covers
  // 768 / 800 = 0.96 of a pixel.
  const Case cases[] = {
      {"ratio 0.02", {0, 0, 50}, 0, far, 50},
      {"ratio 0.0201", {0, 0, 49.75f}, 0, near, 49.75f},
      {"ratio 0.5", {0, 0, 2}, 0, near, 2},
      {"bias 4 divides the ratio by 5", {0, 0, 10}, 4, far, 10},
      {"just behind the near plane", {0, 0, -0.01f}, 0, near, 0},
      {"beside a side plane", {-200, 0, 50}, 0, near, 0},
      {"smaller than a pixel", {0, 0, 800}, 0, near, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object.m_pos = c.pos;
    g_scene_lod_scale = c.bias;
    // A value ChooseLOD would not produce, so a path that forgets to write the distance shows up.
    float d = -5;
    EXPECT_EQ(object.ChooseLOD(&d), c.mesh);
    EXPECT_FLOAT_EQ(d, c.distance);
  }
}

TEST_F(MeshObjectTest, ChooseLODEdgesOfTheList) {
  float d = 0;
  GKMeshObject empty;
  EXPECT_EQ(empty.ChooseLOD(&d), nullptr);
  // With no culling test to measure a distance, the result is 1 rather than 0, which would mean
  // culled.
  EXPECT_EQ(d, 1);
  // Radius 0 is never culled, wherever the camera is.
  GKMesh* point = Mesh(0);
  GKMeshObject anywhere(point, nullptr, nullptr);
  anywhere.m_pos = {0, 0, -1000};
  EXPECT_EQ(anywhere.ChooseLOD(&d), point);
  EXPECT_EQ(d, 1);
  // A -1 entry is never chosen by the ratio.
  GKMesh* first = Mesh(1);
  GKMeshObject two(first, Mesh(1), nullptr);
  // The ratio is 1/700, far below any positive threshold, yet the second entry's -1 stays out of
  // reach. The diameter is 768 / 700 = 1.1 pixels, so the object is not culled either.
  two.m_pos = {0, 0, 700};
  EXPECT_EQ(two.ChooseLOD(&d), first);
  EXPECT_FLOAT_EQ(d, 700);
}

TEST_F(MeshObjectTest, UpdateLODFilesTheChosenPartsAndFollowsVisibilityAndChoice) {
  GKMesh* near = Mesh(1);
  GKMesh* far = Mesh(1);
  auto* object = new GKMeshObject(near, nullptr, far);
  object->m_pos = {0, 0, 10};
  // Filing on the list creates no render nodes yet; they appear with the first UpdateLOD.
  object->Post(4);
  EXPECT_EQ(object->m_handlevalid, 1);
  EXPECT_EQ(m_supervisor.m_meshobjectList.size(), 1u);

  object->UpdateLOD();
  EXPECT_EQ(object->m_curmesh, near);
  EXPECT_EQ(object->m_lodvisible, 1);
  EXPECT_FLOAT_EQ(object->m_lodsortdist, 9);  // d - r
  EXPECT_EQ(Parts(m_supervisor.m_opaquebucket), std::vector<MeshPart*>{&near->m_opaqueparts[0]});
  EXPECT_EQ(Parts(m_supervisor.m_translucentbucket), std::vector<MeshPart*>{&near->m_translucentparts[0]});
  // The object keeps its own list of the nodes it has in the buckets, which is how it can take
  // them out again later.
  ASSERT_EQ(object->m_prims.size(), 2u);
  EXPECT_EQ(object->m_prims[0]->part, &near->m_opaqueparts[0]);  // opaque first

  // Farther away the low-detail mesh's parts replace them.
  object->m_pos = {0, 0, 60};
  // The ratio is now 1/60 = 0.017, under the 0.02 of the far mesh. The near mesh's nodes must go
  // in the same step, or both meshes would be drawn.
  object->UpdateLOD();
  EXPECT_EQ(object->m_curmesh, far);
  EXPECT_EQ(Parts(m_supervisor.m_opaquebucket), std::vector<MeshPart*>{&far->m_opaqueparts[0]});
  EXPECT_EQ(m_supervisor.m_translucentbucket.size(), 1u);

  // Outside a plane the nodes go; coming back they return.
  object->m_pos = {0, 0, -5};
  object->UpdateLOD();
  EXPECT_EQ(object->m_lodvisible, 0);
  EXPECT_TRUE(m_supervisor.m_opaquebucket.empty());
  EXPECT_TRUE(object->m_prims.empty());
  object->m_pos = {0, 0, 10};
  object->UpdateLOD();
  EXPECT_EQ(Parts(m_supervisor.m_opaquebucket), std::vector<MeshPart*>{&near->m_opaqueparts[0]});

  // Hidden, the nodes go at the next step; shown, they return.
  object->m_visible = 0;
  object->UpdateLOD();
  // Hiding also forgets the current mesh, so showing the object again has to choose and file
  // afresh even though it has not moved.
  EXPECT_EQ(object->m_curmesh, nullptr);
  EXPECT_TRUE(m_supervisor.m_translucentbucket.empty());
  object->m_visible = 1;
  object->UpdateLOD();
  EXPECT_EQ(m_supervisor.m_opaquebucket.size() + m_supervisor.m_translucentbucket.size(), 2u);

  // Both nodes are still in the buckets here, so Unpost itself must remove them; only then does
  // the delete below pass without a report.
  object->Unpost(4);
  EXPECT_EQ(object->m_handlevalid, 0);
  EXPECT_TRUE(m_supervisor.m_meshobjectList.empty());
  EXPECT_TRUE(m_supervisor.m_opaquebucket.empty());
  EXPECT_TRUE(m_supervisor.m_translucentbucket.empty());
  delete object;
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(MeshObjectTest, PostFilesByListNumber) {
  GKMeshObject background(Mesh(1), nullptr, nullptr), fog(Mesh(1), nullptr, nullptr), mesh(Mesh(1), nullptr, nullptr);
  background.m_animtime = 5;
  background.Post(3);
  fog.Post(5);
  mesh.Post(4);
  // Posting to the background list restarts the animation clock and leaves the handle unset,
  // unlike lists 4 and 5.
  EXPECT_EQ(background.m_animtime, 0);
  EXPECT_EQ(background.m_handlevalid, 0);
  EXPECT_EQ(m_supervisor.m_backgroundlist.size(), 1u);
  EXPECT_EQ(m_supervisor.m_fogvolumeobjectList.size(), 1u);
  EXPECT_EQ(m_supervisor.m_meshobjectList.size(), 1u);
  EXPECT_EQ(fog.m_handlevalid, 1);
  // A second Post without an Unpost is reported, and one Unpost is still enough to empty the list
  // afterwards.
  fog.Post(5);
  EXPECT_EQ(m_reports, std::vector<std::string>{"m_post==-1"});
  fog.Unpost(5);
  mesh.Unpost(4);
  EXPECT_TRUE(m_supervisor.m_fogvolumeobjectList.empty());
  EXPECT_TRUE(m_supervisor.m_meshobjectList.empty());
  // The background list is left by the destructor itself.
}

TEST_F(MeshObjectTest, ADeletedFiledObjectIsReportedAndLeavesTheLists) {
  auto* object = new GKMeshObject(Mesh(1), nullptr, nullptr);
  object->m_pos = {0, 0, 10};
  object->Post(0);
  // Gives the object render nodes; without them m_prims would be empty and only the handle would
  // be reported.
  object->UpdateLOD();
  delete object;
  // The destructor reports both leftovers and then cleans up, so no list keeps a pointer to the
  // freed object.
  EXPECT_EQ(m_reports, (std::vector<std::string>{"!m_handlevalid", "m_prims.empty()"}));
  EXPECT_TRUE(m_supervisor.m_meshobjectList.empty());
  EXPECT_TRUE(m_supervisor.m_opaquebucket.empty());
}

TEST_F(MeshObjectTest, TheAnimationClockRewindsAfterADay) {
  struct Case {
    float start, dt, expected;
  };
  // Above 86400 the clock steps back by 82800, not to zero: 86000 + 400.5 = 86400.5 becomes
  // 3600.5. Exactly 86400 is kept, so the comparison is strict.
  const Case cases[] = {{86000, 400.5f, 3600.5f}, {86000, 400, 86400}, {0, 2, 2}};
  for (const Case& c : cases) {
    GKMeshObject object;
    object.m_animtime = c.start;
    object.Update(c.dt);
    EXPECT_FLOAT_EQ(object.m_animtime, c.expected);
    EXPECT_FLOAT_EQ(object.m_displaytime, c.dt);  // no rewind
  }
}

TEST_F(MeshObjectTest, RenderMeshWithKeepMatrixAndNoEntriesDrawsOnlyTheChildren) {
  std::vector<std::string> trace;
  GKMeshObject object;
  object.AddChild(new scenetest::TracedObject("child", &trace));
  object.RenderMesh(&m_gl, 0, true);
  EXPECT_EQ(trace, std::vector<std::string>{"draw child"});
  EXPECT_EQ(m_gl.Count("LoadIdentity"), 0u);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 2u);  // the object's and the child's

  // With a mesh, the pass's parts are drawn: opaque in pass 0, translucent in 1.
  GKMeshObject meshed(Mesh(1), nullptr, nullptr);
  meshed.m_pos = {0, 0, 10};
  meshed.RenderMesh(&m_gl, 0, false);
  meshed.RenderMesh(&m_gl, 1, true);
  EXPECT_EQ(m_gl.Count("DrawVB"), 2u);
  // The counts run over the whole test: the one LoadIdentity comes from the call that passed
  // false, and the two DrawVB calls are one part in each pass.
  EXPECT_EQ(m_gl.Count("LoadIdentity"), 1u);
}

TEST_F(MeshObjectTest, ShadowCastersAndCopies) {
  GKMesh* mesh = Mesh(1);
  GKPrimitive* flagged = Triangles(3, {0, 1, 2});
  flagged->material = new SuperMaterial;
  flagged->material->flags = kMaterialFlaggedBucket;
  mesh->AddPart(flagged, nullptr, nullptr, nullptr, nullptr);
  GKMeshObject object(mesh, nullptr, nullptr);
  ShadowCasterList casters;
  object.CollectShadowCasters(casters);
  // Of the opaque, translucent and flagged parts, only the opaque one is collected, paired with
  // the object that places it.
  ASSERT_EQ(casters.size(), 1u);
  EXPECT_EQ(casters[0].first, &mesh->m_opaqueparts[0]);
  EXPECT_EQ(casters[0].second, &object);

  const float gold[4] = {1, 0.8f, 0, 1};
  object.SetParameter("color", gold);
  // "color" writes the built-in m_color, while another name is stored as a parameter of its own;
  // the clone must carry both.
  object.SetParameter("Glow", gold);
  EXPECT_EQ(object.m_color[1], 0.8f);
  object.m_foglevel = 2;
  GKObject* copy = object.Clone();
  auto* clone = static_cast<GKMeshObject*>(copy);
  EXPECT_EQ(clone->FirstMesh(), mesh);
  EXPECT_EQ(mesh->References(), 2);
  EXPECT_EQ(clone->m_foglevel, 2);
  // The clone answers with its own colour array, not the original's, so changing one leaves the
  // other alone.
  EXPECT_EQ(clone->FindParameter("COLOR"), clone->m_color);
  EXPECT_EQ(clone->FindParameter("glow")[1], 0.8f);
  EXPECT_EQ(clone->FindParameter("other"), nullptr);
  delete copy;

  // Instancing swaps in registered instances and lets the old meshes go.
  GKMeshObject* instanced = object.CloneInstanced("red");
  EXPECT_EQ(instanced->FirstMesh()->m_source, mesh);
  // The same name leads to the instance already registered for the clone, so both objects end up
  // sharing one mesh.
  object.ReinstanceMeshes("red");
  EXPECT_EQ(object.FirstMesh(), instanced->FirstMesh());
  delete instanced;
}

// A mesh's parameters by any case of their names, under a locale whose case
// table keeps "I" and "i" apart too.
TEST_F(MeshObjectTest, ParametersAreFoundInAnyCaseOfTheirIWhateverTheLocale) {
  // Puts the process locale back when the test ends, also when it is skipped.
  kestest::ProcessLocale restore;
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  GKMeshObject object;
  const float first[4] = {0.5f, 0.25f, 1, 1}, again[4] = {0.5f, 0.75f, 1, 1};
  object.SetParameter("Tint_I", first);
  // A name compared through the Turkish case table would not match here and would add a second
  // entry, leaving 0.25 to be found under the first spelling.
  object.SetParameter("TINT_i", again);  // the same parameter, set again
  for (const char* name : {"Tint_I", "TINT_I", "tint_i", "Tint_i"}) {
    const float* found = object.FindParameter(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found[1], 0.75f) << name;
  }
  EXPECT_EQ(object.FindParameter("COLOR"), object.m_color);
}

}  // namespace
