// Trail lines: points ageing off the tail at the cut-off age, a full trail
// dropping its oldest point, the widths by age, and the registry emptied by
// the last point's removal or by DestroyAll.
#include "gk/fx/gktrailline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TrailLineTest : public testing::Test {
 protected:
  TrailLineTest() { g_trail_line_registry = &registry; }
  ~TrailLineTest() override {
    GKTrailLine::DestroyAll();
    g_trail_line_registry = nullptr;
  }
  GKTrailLine* Make(unsigned capacity, float peakTime = 0.5f, float finalTime = 1.0f) {
    auto* line = new GKTrailLine(nullptr, capacity, 1, 3, 0, peakTime, finalTime);
    registry.m_lines[line] = nullptr;
    return line;
  }
  TrailLineRegistry registry;
};

TEST_F(TrailLineTest, PointsFallOffAtTheCutOffAgeAndTheLastOneDeletesTheTrail) {
  GKTrailLine* line = Make(4);  // cut-off 1 × (1 + 1/4) = 1.25
  for (float x : {1.0f, 2.0f, 3.0f}) {
    line->Update(0.25f);
    const Float3 p{x, 0, 0};
    line->AddPoint(&p);
  }
  ASSERT_EQ(line->PointCount(), 4u);
  EXPECT_EQ(line->m_ages, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
  line->Update(0.49f);  // the tail at 1.24
  EXPECT_EQ(line->PointCount(), 4u);
  line->Update(0.01f);  // the tail reaches 1.25: it and only it falls off
  EXPECT_EQ(line->PointCount(), 3u);
  EXPECT_EQ(line->m_strip.count, 6);
  line->Update(0.5f);  // the head at 1.0: 0.5 and 0.75 passed 1.25
  EXPECT_EQ(line->PointCount(), 1u);
  EXPECT_EQ(registry.m_lines.size(), 1u);
  line->Update(0.25f);  // deletes itself and leaves the registry
  EXPECT_TRUE(registry.m_lines.empty());
}

TEST_F(TrailLineTest, AFullTrailDropsItsOldestPoint) {
  GKTrailLine* line = Make(3);
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) {
    const Float3 p{x, 0, 0};
    line->AddPoint(&p);
  }
  ASSERT_EQ(line->PointCount(), 3u);
  EXPECT_EQ(line->m_points[0].x, 4.0f);
  EXPECT_EQ(line->m_points[1].x, 3.0f);
  EXPECT_EQ(line->m_points[2].x, 2.0f);
}

TEST_F(TrailLineTest, ACapacityOfZeroHoldsTwoPoints) {
  GKTrailLine* line = Make(0);
  for (float x : {1.0f, 2.0f, 3.0f}) {
    const Float3 p{x, 0, 0};
    line->AddPoint(&p);
  }
  EXPECT_EQ(line->PointCount(), 2u);
  EXPECT_EQ(line->Capacity(), 2u);
}

TEST_F(TrailLineTest, WidthRisesToThePeakThenFallsToTheFinal) {
  GKTrailLine* line = Make(4, 0.5f, 1.5f);
  EXPECT_FLOAT_EQ(line->WidthAt(0), 1);
  EXPECT_FLOAT_EQ(line->WidthAt(0.25f), 2);
  EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 3);
  EXPECT_FLOAT_EQ(line->WidthAt(1.0f), 1.5f);
  EXPECT_FLOAT_EQ(line->WidthAt(1.5f), 0);
  GKTrailLine* flat = Make(4, 1.0f, 1.0f);  // no span after the peak: complete
  EXPECT_FLOAT_EQ(flat->WidthAt(1.0f), 0);
}

TEST_F(TrailLineTest, DestroyAllEmptiesTheRegistryAndACloneHasOnePoint) {
  GKTrailLine* line = Make(4);
  const Float3 p{1, 0, 0};
  line->AddPoint(&p);
  GKObject* copy = line->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<GKTrailLine*>(copy)->PointCount(), 1u);
  delete copy;
  Make(2);
  GKTrailLine::DestroyAll();
  EXPECT_TRUE(registry.m_lines.empty());
}

}  // namespace
