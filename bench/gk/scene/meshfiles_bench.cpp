// Loading a 32 MB gafgl2 file and a 32 MB "GAF Test4" pack from memory
// files, beside reading the same bytes with VfsRead (ratio: ours / read).
// The loaders parse a memory file in place, so ours may take less than the
// read. Each load is checked once before timing: every part it made holds
// the grid's vertices and indices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/scene/gafman.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/scene/loadgafpack.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "tools/gafgl2writer.h"
#include "tests/support/gafpackwriter.h"

namespace {

constexpr uint32_t kVertices = 60000;

std::vector<float> Grid() {
  std::vector<float> p(size_t{kVertices} * 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 977) * 0.01f;
  return p;
}
std::vector<uint32_t> Indices() {
  std::vector<uint32_t> i(kVertices);
  for (uint32_t k = 0; k < kVertices; ++k) i[k] = (k * 7919) % kVertices;
  return i;
}

std::string Gafgl2() {
  gafgl2::GafGl2Writer w;
  const auto p = Grid();
  const auto i = Indices();
  for (int o = 0; o < 16; ++o) {
    // Appended, not concatenated: GCC 12 warns falsely about the latter.
    std::string name = "o";
    name += std::to_string(o);
    w.Begin("GOBJ").FixedName(name).Triangles("PRI2", "", p, i).End();
  }
  return w.Finish();
}

std::string Pack() {
  kestest::GafPackWriter w("GAF Test4");
  w.Table({"m"}).Materials({}).TableEntryHere(0).RecordHeader("m");
  const auto p = Grid();
  const auto i = Indices();
  for (int k = 0; k < 22; ++k) w.Triangles(0, p, i);
  w.EndPrimitives();
  return w.Bytes();
}

void Drop(GKMesh* mesh, const char*) { mesh->Release(); }

// What the checking load saw: the parts it made, and those that did not
// hold the grid. The loader's callback is a plain function, hence the
// file-scope tally, used before timing only.
struct Tally {
  int parts = 0;
  int wrong = 0;
};
Tally g_tally;

void CheckAndDrop(GKMesh* mesh, const char*) {
  static const std::vector<float> grid = Grid();
  static const std::vector<uint32_t> indices = Indices();
  for (const MeshPart& part : mesh->m_opaqueparts) {
    ++g_tally.parts;
    const GKPrimitive* p = part.prim;
    bool right = p && p->count == static_cast<int32_t>(kVertices) && p->positions &&
                 std::memcmp(p->positions, grid.data(), grid.size() * sizeof(float)) == 0 &&
                 p->indexCount == static_cast<int32_t>(kVertices) && p->indices;
    for (uint32_t k = 0; right && k < kVertices; ++k) right = p->indices[k] == indices[k];
    if (!right) ++g_tally.wrong;
  }
  mesh->Release();
}

void Run(benchmark::State& state, const std::string& bytes, const char* file, bool pack, int parts) {
  Supervisor supervisor;  // no driver: no textures or buffers
  VfsAddMemoryFile(file, bytes.data(), bytes.size());
  g_tally = {};
  if (pack) {
    LoadGAFPack("m", file, 0, CheckAndDrop);
  } else {
    LoadGKMeshes(nullptr, file, 0, CheckAndDrop);
  }
  if (g_tally.parts != parts || g_tally.wrong != 0) {
    VfsRemoveFile(file);
    state.SkipWithError(("the load made " + std::to_string(g_tally.parts) + " parts, " +
                         std::to_string(g_tally.wrong) + " not holding the grid")
                            .c_str());
    return;
  }
  std::vector<char> buffer(bytes.size());
  kesbench::RunWithRatio(
      state, "ratio_vs_vfsread",
      [&] {
        if (pack) {
          benchmark::DoNotOptimize(LoadGAFPack("m", file, 0, Drop));
        } else {
          benchmark::DoNotOptimize(LoadGKMeshes(nullptr, file, 0, Drop));
        }
      },
      [&] {
        VfsFile* f = VfsOpen(file, "rb", nullptr);
        benchmark::DoNotOptimize(VfsRead(buffer.data(), buffer.size(), f));
        VfsClose(f);
      });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  VfsRemoveFile(file);
}

void BM_LoadGafgl2(benchmark::State& state) {
  static const std::string bytes = Gafgl2();
  Run(state, bytes, "bench/meshes.dfs", false, 16);
}
BENCHMARK(BM_LoadGafgl2)->Unit(benchmark::kMillisecond);

void BM_LoadGafPack(benchmark::State& state) {
  static const std::string bytes = Pack();
  Run(state, bytes, "bench/meshes.gaf", true, 22);
}
BENCHMARK(BM_LoadGafPack)->Unit(benchmark::kMillisecond);

}  // namespace
