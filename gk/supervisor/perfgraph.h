#pragma once
// Stand-in for the frame-time graph: it keeps its parameters and draws
// nothing. The render core replaces this header with the real graph.
class GKGL;

class PerfGraph {
 public:
  PerfGraph(float range, float step, float r, float g, float b) : m_range(range), m_step(step), m_colour{r, g, b} {}
  PerfGraph(const PerfGraph&) = delete;
  PerfGraph& operator=(const PerfGraph&) = delete;

  void Draw(GKGL* /*driver*/) {}
  // Frees the graph's primitives and their materials.
  void Free() {}

  float m_range;
  float m_step;
  float m_colour[3];
};
