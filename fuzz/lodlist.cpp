// Level-of-detail lists and the mesh objects built from them: any list text
// (naming itself, other lists or the one mesh file) loads without a loop or
// a leak and gives an object whose entries all hold meshes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "tools/gafgl2writer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver
  return 0;
}

// Input: the text of "a.lod"; the rest of "b.lod" after the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string meshes = [] {
    gafgl2::GafGl2Writer w;
    w.Begin("GOBJ").FixedName("m").Attachment("m", {0, 0, 0, 0, 0, 0, 1}, 1).Attachment("n", {1, 0, 0, 0, 0, 0, 1}, 1);
    w.Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
    w.Begin("GOBJ").FixedName("n").Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
    return w.Finish();
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  kesfuzz::MemoryFile mesh("m.dfs", meshes);
  kesfuzz::MemoryFile a("a.lod", input.substr(0, nul));
  kesfuzz::MemoryFile b("b.lod", nul == std::string::npos ? std::string() : input.substr(nul + 1));
  if (GKMeshObject* object = LoadMeshObject("x", "a.lod", 3)) {
    for (const LODEntry& e : object->m_lods)
      if (!e.mesh) {
        kesfuzz::Fault("lodlist: an entry without a mesh");
      }
    delete object;
  }
  FreeAllMeshes();
  return 0;
}
