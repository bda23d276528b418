// The frame-rate graph: its grid, its samples and how it draws.
#include "gk/supervisor/perfgraph.h"

#include <gtest/gtest.h>

#include "gk/supervisor/supermat.h"
#include "include/gkprimitive.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Positions are three floats per vertex, with y second.
float Y(const GKPrimitive* p, int vertex) { return p->positions[3 * vertex + 1]; }

TEST(PerfGraph, TheGridHasALineEveryStepFromTheMiddleUp) {
  PerfGraph graph(100.0f, 10.0f, 0.1f, 0.7f, 0.1f);
  const GKPrimitive* grid = graph.Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->type, 0x8003);
  // 100 / 10 gives ten lines of two vertices. Line k stands for the value 10k, at 1 - 10k / 200,
  // so the last, for 90, is at 0.55.
  ASSERT_EQ(grid->count, 20);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(Y(grid, 2 * k), 1.0f - 0.05f * static_cast<float>(k));
    EXPECT_FLOAT_EQ(Y(grid, 2 * k + 1), Y(grid, 2 * k));
    EXPECT_FLOAT_EQ(grid->positions[6 * k], 0.0f);
    EXPECT_FLOAT_EQ(grid->positions[6 * k + 3], 1.0f);
  }
  const GKPrimitive* samples = graph.Samples();
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(samples->type, 0x8002);
  ASSERT_EQ(samples->count, 200);
  // The 200 samples are 1/201 apart, which keeps the first and last off the edges at 0 and 1.
  EXPECT_FLOAT_EQ(samples->positions[0], 1.0f / 201.0f);
  EXPECT_FLOAT_EQ(samples->positions[3 * 199], 200.0f / 201.0f);
  EXPECT_FLOAT_EQ(Y(samples, 0), 0.0f);
}

TEST(PerfGraph, SamplesMoveLeftAndAreNotClamped) {
  PerfGraph graph(100.0f, 10.0f, 1, 1, 1);
  const struct {
    float value, y;
  } cases[] = {{0.0f, 1.0f}, {100.0f, 0.5f}, {50.0f, 0.75f}, {300.0f, -0.5f}, {-100.0f, 1.5f}};
  for (const auto& c : cases) graph.AddSample(c.value);
  const GKPrimitive* samples = graph.Samples();
  // The newest sample takes the last slot, 199, and pushes the others left, so the five fill 195
  // to 199 in order. Each y is 1 - value / 200: 300 gives -0.5, outside the graph.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Y(samples, 195 + i), cases[i].y) << cases[i].value;
  EXPECT_FLOAT_EQ(Y(samples, 194), 0.0f);
}

TEST(PerfGraph, DrawsTheGridThenTheSamplesEachWithItsMaterial) {
  kestest::RecordingGKGL gl;
  {
    PerfGraph graph(60.0f, 20.0f, 0.2f, 0.4f, 0.6f);
    ASSERT_NE(graph.Grid(), nullptr);
    // 60 / 20 gives three lines, so six vertices.
    EXPECT_EQ(graph.Grid()->count, 6);
    ASSERT_NE(graph.Grid()->material, nullptr);
    EXPECT_FLOAT_EQ(graph.Grid()->material->diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(graph.Samples()->material->diffuse[2], 0.6f);
    EXPECT_FLOAT_EQ(graph.Samples()->material->diffuse[3], 1.0f);
    graph.Draw(&gl);
    graph.Free();
    graph.Free();
    EXPECT_EQ(graph.Samples(), nullptr);
  }
  // Read once the graph is gone: two calls for the grid and two for the samples, so neither Free
  // nor the destructor logged anything.
  const auto calls = gl.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind("SetMaterial(", 0), 0u);
  EXPECT_EQ(calls[1].rfind("DrawPrimitive(", 0), 0u);
  EXPECT_NE(calls[1].find(", 1)"), std::string::npos) << calls[1];
  EXPECT_EQ(calls[3].rfind("DrawPrimitive(", 0), 0u);
}

TEST(PerfGraph, AStepOf0DrawsOnlyTheSamples) {
  kestest::RecordingGKGL gl;
  PerfGraph graph(100.0f, 0.0f, 1, 1, 1);
  // No grid primitive exists here, and Draw has to pass over the null.
  EXPECT_EQ(graph.Grid(), nullptr);
  graph.Draw(&gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
}

}  // namespace
