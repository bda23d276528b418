// The level-of-detail step of 10,000 posted mesh objects beside a bare loop
// measuring the same distances; once the render nodes are filed the step
// takes nothing from the heap ("heap_bytes_after_warmup" stays 0). And the
// building of a mesh part's driver buffers beside a memcpy of the bytes they
// hold. "time_vs_reference" is ours / reference. The level-of-detail step
// runs on the recording test driver; the buffer builds on a driver whose
// buffers are plain memory and that does nothing else, so that the build
// itself is timed, checked byte for byte once before timing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

// A buffer that is a block of memory, handed out whole or in part.
class MemoryBuffer {
 public:
  explicit MemoryBuffer(uint32_t bytes) : m_bytes(new uint8_t[bytes]), m_size(bytes) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out) {
    if (offset > m_size || size > m_size - offset) return 0;
    *out = m_bytes.get() + offset;
    return 1;
  }
  const uint8_t* Bytes() const { return m_bytes.get(); }
  uint32_t Size() const { return m_size; }

 private:
  std::unique_ptr<uint8_t[]> m_bytes;
  uint32_t m_size;
};

class MemoryVB final : public GKGLVB {
 public:
  MemoryVB(uint32_t bytes, int32_t format) : m_memory(bytes), m_format(format) {}
  int32_t GetCount() override { return m_format; }
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t) override { return m_memory.Lock(offset, size, out); }
  int32_t Unlock() override { return 1; }
  MemoryBuffer m_memory;

 private:
  int32_t m_format;
};

class MemoryIB final : public GKGLIB {
 public:
  explicit MemoryIB(uint32_t bytes) : m_memory(bytes) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t) override {
    return m_memory.Lock(offset, size == 0 ? m_memory.Size() - std::min(offset, m_memory.Size()) : size, out);
  }
  int32_t Unlock() override { return 1; }
  MemoryBuffer m_memory;
};

// The recording driver with buffers that are memory and log nothing: the
// mesh's calls on them cost what a driver that does nothing costs.
class BareBufferGL final : public kestest::RecordingGKGL {
 public:
  GKGLVB* CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t) override {
    if (count <= 0 || stride <= 0) return nullptr;
    return new MemoryVB(static_cast<uint32_t>(count) * static_cast<uint32_t>(stride), vertexFormat);
  }
  void FreeVB(GKGLVB* buffer) override { delete buffer; }
  GKGLIB* CreateIB(int32_t byteSize, int32_t, int32_t) override {
    return byteSize > 0 ? new MemoryIB(static_cast<uint32_t>(byteSize)) : nullptr;
  }
  void FreeIB(GKGLIB* buffer) override { delete buffer; }
};

// A render core around a driver (the recording one unless told), published,
// with a camera at the origin looking down +z (90 degrees) on a display 768
// pixels high.
template <typename Driver = kestest::RecordingGKGL>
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
  Driver gl;  // outlives the supervisor
  Supervisor supervisor;
};

void UpdateLOD(benchmark::State& state) {
  Scene<> scene;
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

// Whether the part's buffers hold each vertex's position, normal and
// texture pair, 32 bytes apiece, then the indices.
bool BuffersHold(const MeshPart& part, const GKPrimitive& prim) {
  const auto* vb = dynamic_cast<const MemoryVB*>(part.vb);
  const auto* ib = dynamic_cast<const MemoryIB*>(part.ib);
  const auto count = static_cast<size_t>(prim.count);
  if (!vb || !ib || vb->m_memory.Size() != count * 32 || ib->m_memory.Size() != size_t(prim.indexCount) * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    float vertex[8];
    std::memcpy(vertex, vb->m_memory.Bytes() + i * 32, sizeof vertex);
    const float expected[8] = {prim.positions[3 * i],  prim.positions[3 * i + 1], prim.positions[3 * i + 2],
                               prim.normals[3 * i],    prim.normals[3 * i + 1],   prim.normals[3 * i + 2],
                               prim.texcoords[2 * i], prim.texcoords[2 * i + 1]};
    if (std::memcmp(vertex, expected, sizeof vertex) != 0) return false;
  }
  return std::memcmp(ib->m_memory.Bytes(), prim.indices, ib->m_memory.Size()) == 0;
}

void CreateBuffers(benchmark::State& state) {
  Scene<BareBufferGL> scene;
  const auto vertices = static_cast<int32_t>(state.range(0));
  auto* mesh = new GKMesh;
  mesh->AddPart(Triangles(vertices), nullptr, nullptr, nullptr, nullptr);
  const GKPrimitive& prim = *mesh->m_opaqueparts.front().prim;
  // The interleaved vertices and the indices the driver is handed.
  const size_t vertexBytes = static_cast<size_t>(vertices) * 32;
  const size_t indexBytes = static_cast<size_t>(prim.indexCount) * 2;
  std::vector<char> source(vertexBytes + indexBytes, 1), target(vertexBytes + indexBytes);
  mesh->CreateBuffers();
  const bool built = BuffersHold(mesh->m_opaqueparts.front(), prim);
  mesh->FreeBuffers();
  if (!built) {
    mesh->Release();
    state.SkipWithError("the mesh's buffers do not hold its vertices and indices");
    return;
  }
  auto ours = [&] {
    mesh->CreateBuffers();
    mesh->FreeBuffers();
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
