/*
 * Builds a scrolling graph as two screen-space line primitives and draws them through GKGL. The
 * constructor fixes the x of each sample and lays out the grid once; after that AddSample rewrites
 * only the y values. Materials come from g_supervisor when there is one and from plain new
 * otherwise, and freeing makes the same choice, so the supervisor must be present, or absent, at
 * both times.
 */
#include "gk/supervisor/perfgraph.h"

#include "gk/supervisor/supermat.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"

namespace {

// Line strip and line list in screen space.
constexpr int32_t kSampleType = kPrimScreenSpace2 | kPrimLineStrip;
constexpr int32_t kGridType = kPrimScreenSpace2 | kPrimLineList;
// More lines than this are not a grid anyone could read.
constexpr int64_t kMaxGridLines = 4096;

SuperMaterial* ColouredMaterial(float r, float g, float b) {
  // Unnamed: a graph's own, also without a supervisor.
  SuperMaterial* material = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new SuperMaterial;
  if (material) {
    material->diffuse[0] = r;
    material->diffuse[1] = g;
    material->diffuse[2] = b;
    material->diffuse[3] = 1.0f;
  }
  return material;
}

void SetVertex(GKPrimitive* p, int32_t i, float x, float y) {
  p->positions[3 * i] = x;
  p->positions[3 * i + 1] = y;
  p->positions[3 * i + 2] = 0.0f;
}

void DrawWithMaterial(GKGL* gl, GKPrimitive* p) {
  if (SuperMaterial* m = p->material) {
    for (SuperTexture* t : m->textures)
      if (t && !t->IsLoaded() && g_supervisor) g_supervisor->LoadTexture(t);
    gl->SetMaterial(m);
  }
  gl->DrawPrimitive(p, 1);
}

// Takes the pointer by reference and nulls it, so a second Free finds nothing to do.
void FreePrimitive(GKPrimitive*& p) {
  if (!p) return;
  if (g_supervisor)
    g_supervisor->ReleaseMaterial(p->material);
  else
    delete p->material;
  p->material = nullptr;
  p->FreeData();
  delete p;
  p = nullptr;
}

}  // namespace

PerfGraph::PerfGraph(float range, float step, float r, float g, float b) : m_range(range), m_step(step) {
  m_samples = CreateGKPrimitive(kSampleType, kSampleCount);
  m_samples->material = ColouredMaterial(r, g, b);
  // The x values run from 1/201 to 200/201. Until samples arrive the points lie at y 0, where YOf
  // puts twice the range.
  for (int32_t k = 0; k < kSampleCount; ++k)
    SetVertex(m_samples, k, static_cast<float>(k + 1) / static_cast<float>(kSampleCount + 1), 0.0f);
  if (step == 0.0f) return;
  const float ratio = range / step;
  // A negative or absurd ratio makes no grid rather than a huge allocation.
  const int64_t lines = ratio > 0.0f && ratio < static_cast<float>(kMaxGridLines) ? static_cast<int64_t>(ratio) : 0;
  if (lines <= 0) return;
  m_grid = CreateGKPrimitive(kGridType, static_cast<int32_t>(2 * lines));
  m_grid->material = ColouredMaterial(r * 0.5f, g * 0.5f, b * 0.5f);
  for (int32_t k = 0; k < lines; ++k) {
    // With range 60 and step 20 there are 3 lines, at y 1, 0.833 and 0.667; none is laid at the
    // range itself.
    const float y = (2.0f - static_cast<float>(k) * step / range) * 0.5f;
    SetVertex(m_grid, 2 * k, 0.0f, y);
    SetVertex(m_grid, 2 * k + 1, 1.0f, y);
  }
}

void PerfGraph::AddSample(float value) {
  if (!m_samples) return;
  float* p = m_samples->positions;
  // Runs from the front, so each y is read before it is overwritten.
  for (int32_t k = 0; k + 1 < m_sampleCount; ++k) p[3 * k + 1] = p[3 * (k + 1) + 1];
  p[3 * (m_sampleCount - 1) + 1] = YOf(value);
}

void PerfGraph::Draw(GKGL* gl) {
  if (!gl) return;
  // The grid goes first so that the samples are drawn over it.
  if (m_grid) DrawWithMaterial(gl, m_grid);
  if (m_samples) DrawWithMaterial(gl, m_samples);
}

void PerfGraph::Free() {
  FreePrimitive(m_grid);
  FreePrimitive(m_samples);
}
