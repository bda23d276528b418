/*
 * Checks a progressive mesh, which moves between levels by replaying split records on a part's
 * index array. Coarsening drops faces and patches indices; refining walks the same records
 * backwards and must restore the array exactly. The fixture builds the mesh and its three levels
 * by hand, and the tests then drive it by level number or by error, feed it bad records, and bake
 * one level into a plain mesh.
 */
#include "gk/scene/gkpmesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/gk/scene/meshtest.h"

namespace {

using meshtest::MeshTest;
using meshtest::Triangles;

// Five vertices in three faces; each level collapses one vertex:
// 4 into 3 (one face goes, one index of another is patched), then 3 into 2,
// then 2 into 1.
class PMeshTest : public MeshTest {
 protected:
  PMeshTest() {
    mesh = new GKPMesh;
    mesh->m_radius = 3;
    mesh->m_attachments.push_back(std::make_shared<MeshAttachment>());
    GKPrimitive* prim = Triangles(5, kFull);
    prim->material = &material;
    part = mesh->AddPart(prim, nullptr, nullptr, nullptr, nullptr);
    mesh->m_partmaterials = {&material};
    // Traced on kFull: the face 2, 3, 4 at index 6 goes, the 4 at index 5 becomes 3, and four
    // vertices remain, which leaves 0, 1, 2, 0, 2, 3. The next two levels each remove the last
    // remaining face.
    Level(1, {2, 4, {{6, 2, 3, 4}}, {{5, 3}}});
    Level(2, {1, 3, {{3, 0, 2, 3}}, {}});
    Level(3, {0, 2, {{0, 0, 1, 2}}, {}});
    mesh->MatchParts();
  }
  ~PMeshTest() override {
    // The material lives inside the fixture, so the part must let go of it before the mesh is
    // released.
    part->prim->material = nullptr;  // the fixture's own
    mesh->Release();
  }
  void Level(float threshold, SplitRecord split) {
    split.part = 0;
    auto level = std::make_unique<LevelRecord>();
    level->threshold = threshold;
    level->splits.push_back(split);
    mesh->m_levels.push_back(std::move(level));
  }
  std::vector<uint16_t> Current() const {
    return std::vector<uint16_t>(part->prim->indices, part->prim->indices + part->prim->indexCount);
  }

  // Members are initialised before the constructor's body runs, so this is ready when the body
  // hands it to Triangles.
  const std::vector<uint16_t> kFull{0, 1, 2, 0, 2, 4, 2, 3, 4};
  SuperMaterial material;
  GKPMesh* mesh;
  MeshPart* part;
};

TEST_F(PMeshTest, CoarseningAndRefiningByTheSameStepsRestoresTheIndices) {
  struct Step {
    int32_t level;
    std::vector<uint16_t> indices;
    int32_t vertices;
  };
  // Each step starts from the level the one before it left. 9 is held to the last level, 3, and -4
  // to level 0.
  const Step steps[] = {
      {1, {0, 1, 2, 0, 2, 3}, 4}, {3, {}, 2}, {9, {}, 2}, {2, {0, 1, 2}, 3}, {0, kFull, 5}, {-4, kFull, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.level);
    mesh->SetLevel(s.level);
    EXPECT_EQ(Current(), s.indices);
    EXPECT_EQ(part->prim->count, s.vertices);
  }
  EXPECT_EQ(mesh->Level(), 0);
  EXPECT_TRUE(m_reports.empty());
}

// A change of a single level is ignored, so an error hovering around one threshold does not keep
// rewriting the indices.
TEST_F(PMeshTest, SetLevelForErrorMovesOnlyByTwoOrMoreLevels) {
  mesh->SetLevelForError(1.5f);  // one step away
  EXPECT_EQ(mesh->Level(), 0);
  // 10 lies above all the thresholds 1, 2 and 3, yet the mesh stops at level 2; only SetLevel
  // reaches the last one.
  mesh->SetLevelForError(10);
  EXPECT_EQ(mesh->Level(), 2);
  mesh->SetLevelForError(2.5f);  // one step back
  EXPECT_EQ(mesh->Level(), 2);
  mesh->SetLevelForError(0.5f);
  EXPECT_EQ(mesh->Level(), 0);
  EXPECT_EQ(Current(), kFull);
}

TEST_F(PMeshTest, ARecordOutsideTheIndicesIsReportedAndSkipped) {
  mesh->m_levels[0]->splits.push_back({0, 4, {}, {{40, 1}}});      // patch past the end
  mesh->m_levels[1]->splits.push_back({7, 4, {}, {}});             // no such part
  mesh->m_levels[2]->splits.push_back({0, 4, {{-3, 1, 1, 1}}, {}});  // coarsens fine, refines before 0
  mesh->SetLevel(3);
  EXPECT_EQ(Current(), std::vector<uint16_t>{});
  mesh->SetLevel(0);
  // The bad records are skipped in both directions while the good ones beside them still run, so
  // the full array comes back.
  EXPECT_EQ(Current(), kFull);
  // Reports follow the order of replay: levels 1 and 2 while coarsening, then 2 before 1 while
  // refining, with those of level 3 in between.
  EXPECT_EQ(m_reports, (std::vector<std::string>{"(index >= 0) && (index < prim->data.trianglearray.numindices)",
                                                 "part < partprims.size()", "prim->data.trianglearray.numindices>=0",
                                                 "index>=0", "part < partprims.size()",
                                                 "index<prim->data.trianglearray.numindices"}));
}

TEST_F(PMeshTest, BakeGivesAPlainMeshOfTheLevelWithTheArraysMoved) {
  const float* positions = part->prim->positions;
  GKMesh* plain = mesh->Bake(10);
  EXPECT_EQ(mesh->Level(), 2);
  EXPECT_EQ(plain->m_progressive, 0);
  EXPECT_EQ(plain->m_radius, 3);
  EXPECT_EQ(plain->m_attachments.size(), 1u);
  EXPECT_TRUE(mesh->m_attachments.empty());
  ASSERT_EQ(plain->m_opaqueparts.size(), 1u);
  const GKPrimitive* baked = plain->m_opaqueparts[0].prim;
  // The vertex arrays change owner instead of being copied, so the progressive mesh has no
  // positions left afterwards. The indices are the baked mesh's own array.
  EXPECT_EQ(baked->positions, positions);
  EXPECT_EQ(part->prim->positions, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(baked->indices, baked->indices + baked->indexCount), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_NE(baked->indices, part->prim->indices);
  // The baked part also points at the fixture's material and must drop it before the release.
  plain->m_opaqueparts[0].prim->material = nullptr;
  plain->Release();
}

}  // namespace
