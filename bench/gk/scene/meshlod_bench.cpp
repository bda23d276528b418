// The level-of-detail step of 10,000 posted mesh objects beside a bare loop
// measuring the same distances; once the render nodes are filed the step
// takes nothing from the heap ("heap_bytes_after_warmup" stays 0). And the
// building of a mesh part's driver buffers beside a memcpy of the bytes they
// hold. "time_vs_reference" is ours / reference. The driver is the recording
// test driver, whose log is emptied between builds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/gkmalloc.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kObjects = 10000;

// An indexed triangle list of n vertices with positions, normals and one
// texture pair.
GKPrimitive* Triangles(int32_t n) {
  auto* p = new GKPrimitive;
  p->type = kPrimIndexedTriangleList;
  p->count = n;
  const auto count = static_cast<size_t>(n);
  p->positions = static_cast<float*>(gkmalloc(count * 3 * sizeof(float)));
  p->normals = static_cast<float*>(gkmalloc(count * 3 * sizeof(float)));
  p->texcoords = static_cast<float*>(gkmalloc(count * 2 * sizeof(float)));
  for (size_t i = 0; i < count * 3; ++i) p->positions[i] = p->normals[i] = static_cast<float>(i);
  for (size_t i = 0; i < count * 2; ++i) p->texcoords[i] = static_cast<float>(i);
  p->indexCount = n - n % 3;
  p->indices = static_cast<uint16_t*>(gkmalloc(static_cast<size_t>(p->indexCount) * sizeof(uint16_t)));
  for (int32_t i = 0; i < p->indexCount; ++i) p->indices[i] = static_cast<uint16_t>(i);
  return p;
}

// A render core around the recording driver, published, with a camera at
// the origin looking down +z (90 degrees) on a display 768 pixels high.
struct Scene {
  Scene() {
    gl.m_height = 768;
    supervisor.SetGraphicsDriver(&gl);
    g_supervisor = &supervisor;
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    supervisor.SetCameraView(0, &eye, &forward, &up);
    supervisor.SetFieldOfView(90);
  }
  ~Scene() { g_supervisor = nullptr; }
  kestest::RecordingGKGL gl;  // outlives the supervisor
  Supervisor supervisor;
};

void UpdateLOD(benchmark::State& state) {
  Scene scene;
  auto* near = new GKMesh;
  near->m_radius = 2;
  near->AddPart(Triangles(3), nullptr, nullptr, nullptr, nullptr);
  auto* far = new GKMesh;
  far->m_radius = 2;
  far->AddPart(Triangles(3), nullptr, nullptr, nullptr, nullptr);

  std::mt19937 random(1234);
  std::uniform_real_distribution<float> across(-1500, 1500), ahead(10, 3000);
  std::vector<GKMeshObject*> objects;
  for (int i = 0; i < kObjects; ++i) {
    near->AddRef();
    far->AddRef();
    auto* object = new GKMeshObject(near, nullptr, far);
    object->m_pos = {across(random), across(random), ahead(random)};
    object->Post(4);
    objects.push_back(object);
  }
  // The first steps file every visible object's nodes.
  for (int i = 0; i < 2; ++i)
    for (GKMeshObject* object : objects) object->UpdateLOD();

  std::vector<Float3> positions;
  for (GKMeshObject* object : objects) positions.push_back(object->m_pos);
  auto ours = [&] {
    for (GKMeshObject* object : objects) object->UpdateLOD();
  };
  auto reference = [&] {
    int visible = 0;
    for (const Float3& p : positions) visible += std::sqrt(LengthSquared(p)) * 0.02f < 2.0f ? 1 : 0;
    benchmark::DoNotOptimize(visible);
  };
  const size_t heapBefore = mallinfo2().uordblks;
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  const size_t heapAfter = mallinfo2().uordblks;
  state.counters["heap_bytes_after_warmup"] =
      static_cast<double>(static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore));
  state.SetItemsProcessed(state.iterations() * kObjects);

  for (GKMeshObject* object : objects) {
    object->Unpost(4);
    delete object;
  }
  near->Release();
  far->Release();
}

void CreateBuffers(benchmark::State& state) {
  Scene scene;
  const auto vertices = static_cast<int32_t>(state.range(0));
  auto* mesh = new GKMesh;
  mesh->AddPart(Triangles(vertices), nullptr, nullptr, nullptr, nullptr);
  const GKPrimitive& prim = *mesh->m_opaqueparts.front().prim;
  // The interleaved vertices and the indices the driver is handed.
  const size_t vertexBytes = static_cast<size_t>(vertices) * 32;
  const size_t indexBytes = static_cast<size_t>(prim.indexCount) * 2;
  std::vector<char> source(vertexBytes + indexBytes, 1), target(vertexBytes + indexBytes);
  auto ours = [&] {
    mesh->CreateBuffers();
    mesh->FreeBuffers();
    scene.gl.ClearCalls();
  };
  auto reference = [&] {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
  };
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  mesh->Release();
}

}  // namespace

BENCHMARK(UpdateLOD);
BENCHMARK(CreateBuffers)->Arg(1000)->Arg(30000);
