// Progressive mesh objects: the detail tables, the error handed to the
// progressive mesh, the switch to the second entry and the refusals.
#include "gk/scene/pmeshobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gk/scene/lodsettings.h"
#include "tests/gk/scene/meshtest.h"

namespace {

class PMeshObjectTest : public meshtest::MeshTest {
 protected:
  ~PMeshObjectTest() override {
    g_scene_lod_index = 19;
    g_distance_lod_index = 19;
  }
  // A progressive mesh (radius 0, so always chosen at distance 1) with
  // levels of the given thresholds.
  GKPMesh* PMesh(const std::vector<float>& thresholds) {
    auto* pmesh = new GKPMesh;
    pmesh->m_partprims.push_back(&m_partPrim);  // levels move only with parts
    for (float t : thresholds) {
      pmesh->m_levels.push_back(std::make_unique<LevelRecord>());
      pmesh->m_levels.back()->threshold = t;
    }
    return pmesh;
  }
  GKPrimitive m_partPrim;
  // The error at distance 1 for camera values fov 60, aspect as set.
  float ErrorAtDistanceOne(int32_t e, int32_t f) const {
    const float t = std::tan((m_supervisor.FieldOfView() * 3.1415927f / 360.0f / m_supervisor.Aspect()) * 0.6f);
    return std::pow(1.0f, DistanceExponent(f)) * t * DetailErrorScale(e) * 2.0f / 76800.0f;
  }
};

TEST_F(PMeshObjectTest, DetailTables) {
  EXPECT_FLOAT_EQ(DetailErrorScale(0), 1e8f);
  EXPECT_FLOAT_EQ(DetailErrorScale(19), 1.0f);
  EXPECT_FLOAT_EQ(DistanceExponent(0), 3.0f);
  EXPECT_FLOAT_EQ(DistanceExponent(1), 2.8421051f);
  EXPECT_FLOAT_EQ(DistanceExponent(18), 0.15789473f);
  EXPECT_EQ(DistanceExponent(19), 0.0f);
  // Out-of-range indices use the end entries.
  EXPECT_EQ(DetailErrorScale(-5), DetailErrorScale(0));
  EXPECT_EQ(DistanceExponent(40), DistanceExponent(19));
}

TEST_F(PMeshObjectTest, ErrorSquaredSteersTheProgressiveMesh) {
  // At e = f = 19 the error is t x 2 / 76800 whatever the distance; the
  // thresholds bracket its square (level 4), far below the error itself.
  const float error = ErrorAtDistanceOne(19, 19);
  const float sq = error * error;
  struct Case {
    int32_t scene, distance, sceneBias, distanceBias;
  };
  const Case cases[] = {{19, 19, 0, 0}, {10, 25, 9, -6}, {30, 30, 0, 0}, {25, 19, 2, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scene << " " << c.distance << " " << c.sceneBias << " " << c.distanceBias);
    g_scene_lod_index = c.scene;
    g_distance_lod_index = c.distance;
    GKPMesh* pmesh = PMesh({0, sq * 0.01f, sq * 0.5f, sq * 0.9f, sq * 1.1f, error * 2, 1});
    PMeshObject object(pmesh);
    object.m_sceneBias = c.sceneBias;
    object.m_distanceBias = c.distanceBias;
    EXPECT_EQ(object.SelectLOD(), 1.0f);
    EXPECT_EQ(object.m_curmesh, pmesh);
    EXPECT_EQ(pmesh->Level(), 4);
  }
}

TEST_F(PMeshObjectTest, ZeroDistanceOrFlagOffLeavesTheProgressiveMeshAlone) {
  GKPMesh* far = PMesh({0, 1e-30f, 1e-29f, 1e-28f});
  far->m_radius = 1;  // not drawn: the recorder's window has no height
  PMeshObject object(far);
  EXPECT_EQ(object.SelectLOD(), 0.0f);
  EXPECT_EQ(far->Level(), 0);

  GKPMesh* off = PMesh({0, 1e-30f, 1e-29f, 1e-28f});
  PMeshObject steered(off);
  steered.m_progressive = 0;
  EXPECT_EQ(steered.SelectLOD(), 1.0f);
  EXPECT_EQ(off->Level(), 0);
}

TEST_F(PMeshObjectTest, FullyCoarsenedMeshGivesWayToTheSecondEntry) {
  struct Case {
    float prevThreshold;  // relative to the squared error
    float secondLimit;
    bool replaced;
  };
  const Case cases[] = {{0.5f, -1, true}, {0.5f, 0.02f, false}};
  const float error = ErrorAtDistanceOne(19, 19);
  const float sq = error * error;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prevThreshold << " " << c.secondLimit);
    // The last threshold is within the squared error, so the mesh stays
    // fully coarsened, and below the error.
    GKPMesh* pmesh = PMesh({0, 0, sq * c.prevThreshold});
    auto* second = new GKMesh;
    PMeshObject object(pmesh, second);
    object.m_lods[1].threshold = c.secondLimit;
    pmesh->SetLevel(3);  // every level applied
    EXPECT_FLOAT_EQ(pmesh->GetPrevThreshold(), sq * c.prevThreshold);
    object.SelectLOD();
    EXPECT_EQ(object.m_curmesh, c.replaced ? second : static_cast<GKMesh*>(pmesh));
  }
  GKPMesh* level0 = PMesh({0.5f});
  EXPECT_EQ(level0->GetPrevThreshold(), 0.0f);
  level0->Release();
}

TEST_F(PMeshObjectTest, CloneTakesTheFirstEntryAndRefusesTwins) {
  GKPMesh* pmesh = PMesh({0});
  PMeshObject object(pmesh);
  object.m_lods[0].detailB = 3;
  object.m_lods[0].detailA = -2;
  object.m_progressive = 0;
  std::unique_ptr<PMeshObject> copy(static_cast<PMeshObject*>(object.Clone()));
  EXPECT_EQ(copy->m_pmesh, pmesh);
  EXPECT_EQ(copy->m_distanceBias, 3);
  EXPECT_EQ(copy->m_sceneBias, -2);
  EXPECT_EQ(copy->m_progressive, 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(object.CloneInstanced("_red"), nullptr);
  object.ReinstanceMeshes("_blue");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Attempting to make PMeshObject twin: _red\n"), 0u) << out;
  EXPECT_NE(out.find("Attempting to change PMeshObject material: _blue\n"), std::string::npos) << out;
  EXPECT_EQ(m_reports, (std::vector<std::string>{"false", "false"}));
  EXPECT_EQ(object.m_lods[0].mesh, pmesh);
}

}  // namespace
