// Mesh sources as makemesh reads them, then the file it writes read by the
// engine's own mesh reader: a source that is taken must give a file in
// which every object of the source is found, with indices inside its parts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/meshcheck.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/supervisor/supervisor.h"
#include "tools/meshsource.h"

namespace {

size_t g_found = 0;

void CheckCountAndRelease(GKMesh* mesh, const char* name) {
  ++g_found;
  kesfuzz::CheckAndReleaseMesh(mesh, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so no textures or buffers
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  meshsource::Source source;
  std::string error;
  if (!meshsource::ParseMeshSource(text, source, error)) {
    if (error.empty()) {
      kesfuzz::Fault("mesh source: a refused source without a reason");
    }
    return 0;
  }
  const std::string file = meshsource::WriteMeshFile(source);
  g_found = 0;
  LoadGKMeshesFromMemory(nullptr, "fuzz.dfs", reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                         CheckCountAndRelease);
  if (g_found != source.objects.size()) {
    kesfuzz::Fault("mesh source: %zu objects written, %zu read back", source.objects.size(), g_found);
  }
  return 0;
}
