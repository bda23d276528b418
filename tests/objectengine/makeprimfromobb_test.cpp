/*
 * Checks that a collision model's faces become one indexed triangle list with a flat normal per
 * face and a colour taken from g_obb_display_hue. Models come from Fan or an empty fixture, except
 * the oversized one, which is filled in by hand. The hue is a global that building a mesh moves
 * on, so tests that depend on it set it first. Each mesh is released by the test that built it.
 */
#include "objectengine/makeprimfromobb.h"

#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"

#include <gtest/gtest.h>

#include <vector>

#include "gk/colorconv.h"
#include "tests/objectengine/obbfixture.h"

using namespace obbtest;

namespace {

// Gives faces + 2 vertices, all faces sharing vertex 0; z cycles through 0, 1, 2, so the faces
// don't all lie in one plane.
ModelPtr Fan(int faces) {
  std::vector<Float3> verts{{0, 0, 0}};
  std::vector<std::array<uint16_t, 3>> idx;
  for (int i = 0; i <= faces; ++i) verts.push_back({float(i), 1, float(i % 3)});
  for (int i = 0; i < faces; ++i) idx.push_back({0, uint16_t(i + 1), uint16_t(i + 2)});
  return Read(TreeOver(verts, idx));
}

// Unpublishes the supervisor on scope exit, so a failed ASSERT, which returns early, leaves no
// dangling global.
struct WithSupervisor {
  Supervisor supervisor;
  WithSupervisor() { g_supervisor = &supervisor; }
  ~WithSupervisor() { g_supervisor = nullptr; }
};

}  // namespace

TEST(MakePrimFromOBB, OneTriangleListOfTheFaces) {
  WithSupervisor sv;
  ModelPtr model = Fan(10);
  g_obb_display_hue = 0;
  GKMesh* mesh = MakePrimFromOBB(model.get());
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->m_opaqueparts.size(), 1u);
  EXPECT_TRUE(mesh->m_translucentparts.empty());
  EXPECT_FLOAT_EQ(mesh->m_radius, model->radius);
  EXPECT_FLOAT_EQ(mesh->m_radiusSquared, model->radiusSquared);
  const GKPrimitive& p = *mesh->m_opaqueparts[0].prim;
  EXPECT_EQ(p.type, 6);
  // Corners are not shared: the fan's 12 vertices become 10 * 3 = 30.
  ASSERT_EQ(p.count, 30);
  ASSERT_EQ(p.indexCount, 30);
  for (int f = 0; f < 10; ++f)
    for (int k = 0; k < 3; ++k) {
      int v = 3 * f + k;
      EXPECT_EQ(p.indices[v], v);
      EXPECT_EQ(p.positions[3 * v], model->faces[f].v[k]->x);
      EXPECT_EQ(p.positions[3 * v + 2], model->faces[f].v[k]->z);
      EXPECT_EQ(p.normals[3 * v + 1], model->faces[f].normal.y);
      EXPECT_EQ(p.texcoords[2 * v], 0);
    }
  float r, g, b;
  HSLToRGB(0, 0.5f, 1.0f, r, g, b);
  EXPECT_FLOAT_EQ(mesh->m_opaqueparts[0].prim->material->diffuse[0], r);
  EXPECT_FLOAT_EQ(mesh->m_opaqueparts[0].prim->material->diffuse[1], g);
  mesh->Release();
}

TEST(MakePrimFromOBB, HueSteps19DegreesAndWraps) {
  WithSupervisor sv;
  ModelPtr model = Fan(1);
  g_obb_display_hue = 0;
  std::vector<int> hues;
  for (int i = 0; i < 21; ++i) {
    hues.push_back(g_obb_display_hue);
    MakePrimFromOBB(model.get())->Release();
  }
  // Each entry is the hue before that build: 18 * 19 = 342, then 361 wraps to 1.
  EXPECT_EQ(hues[1], 19);
  EXPECT_EQ(hues[18], 342);
  EXPECT_EQ(hues[19], 1);
  EXPECT_EQ(hues[20], 20);
}

TEST(MakePrimFromOBB, NoModelAndEmptyModel) {
  EXPECT_EQ(MakePrimFromOBB(nullptr), nullptr);
  Fixture empty;
  ModelPtr none = Read(empty);
  ASSERT_TRUE(none);
  g_obb_display_hue = 5;
  GKMesh* mesh = MakePrimFromOBB(none.get());
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->m_opaqueparts.empty());
  EXPECT_EQ(g_obb_display_hue, 5);
  mesh->Release();
}

TEST(MakePrimFromOBB, ModelsBeyondSixteenBitIndicesAreNotShown) {
  OBBNode root;
  OBBModel big;
  big.numnodes = 1;
  big.nodes = &root;
  big.numfaces = 21846;  // 65538 vertices
  CapturedLog log;
  GKMesh* mesh = MakePrimFromOBB(&big);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->m_opaqueparts.empty());
  EXPECT_NE(log.text.find("21846 faces"), std::string::npos);
  mesh->Release();
  // Filled directly: refused as well, the primitive left as it was.
  GKPrimitive* prim = CreateGKPrimitive(6, 0);
  // 21845 faces would need 65535 vertices; one more passes what 16 bits can index.
  EXPECT_FALSE(FillPrimFromOBB(big, *prim));
  EXPECT_EQ(prim->count, 0);
  EXPECT_EQ(prim->indexCount, 0);
  prim->FreeData();
  delete prim;
}
