#pragma once
// An on-screen line graph of the frame rate over a background grid, drawn on
// top of the frame: 200 samples from left to right across the screen's top
// half, a sample of 0 at the middle (y 1 in the graph's units) and one equal
// to the range at the top (y 0.5). Values are not clamped.
#include <cstdint>

class GKGL;
struct GKPrimitive;

class PerfGraph {
 public:
  static constexpr int32_t kSampleCount = 200;

  // A grid line every step from 0 up to the range, in half the colour; no
  // grid when the step is 0.
  PerfGraph(float range, float step, float r, float g, float b);
  ~PerfGraph() { Free(); }
  PerfGraph(const PerfGraph&) = delete;
  PerfGraph& operator=(const PerfGraph&) = delete;

  // Moves the samples one to the left and puts the value last.
  void AddSample(float value);
  void Draw(GKGL* gl);
  // Frees the graph's primitives and their materials; calling it twice does
  // no harm.
  void Free();

  const GKPrimitive* Samples() const { return m_samples; }
  const GKPrimitive* Grid() const { return m_grid; }

 private:
  float YOf(float value) const { return (2.0f - value / m_range) * 0.5f; }

  GKPrimitive* m_samples = nullptr;
  GKPrimitive* m_grid = nullptr;
  int32_t m_sampleCount = kSampleCount;
  float m_range;
  // Stored as the graph was made with it; only the constructor lays the grid out by it.
  [[maybe_unused]] float m_step;
};
