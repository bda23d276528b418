// The GAF mesh-pack reader over every version: any input gives null (an
// unknown version), the default sphere, or a mesh whose every index names a
// vertex of its part; the shared material cache stays consistent; and a
// read costs the pack's size: no byte is read more than twice (once before
// the table's offset sends the scan back, once after), each material record
// is compared with at most one cached material (the pack is read twice, so
// the second read finds every textured material of the first cached), and
// the records tried make at most one primitive's worth of vertices beyond
// what the pack holds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/meshcheck.h"
#include "gk/scene/gaflimits.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/loadgafpack.h"
#include "gk/supervisor/supervisor.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so no textures
  return 0;
}

// Input: the requested name's length (one byte, at most 40), the name, the pack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string name(in.Take(in.U8() % 41));
  const std::string_view pack = in.Rest();
  // A material record is 32 bytes or more.
  const size_t records = pack.size() / 32;
  for (int read = 1; read <= 2; ++read) {
    GafPackScan scan;
    LoadGAFPackFromMemory(name.c_str(), "fuzz.gaf", reinterpret_cast<const uint8_t*>(pack.data()), pack.size(),
                          kesfuzz::CheckAndReleaseMesh, &scan);
    if (scan.bytes > 2 * pack.size())
      kesfuzz::Fault("gafpack: %zu records tried, %zu bytes read from a pack of %zu", scan.attempts, scan.bytes,
                     pack.size());
    if (scan.cacheCompares > records)
      kesfuzz::Fault("gafpack: read %d of a pack of %zu bytes compared its materials with %zu cached ones", read,
                     pack.size(), scan.cacheCompares);
    if (scan.vertices > kGafMaxVertices + pack.size() / 4)
      kesfuzz::Fault("gafpack: %zu records tried made %zu vertices from a pack of %zu", scan.attempts, scan.vertices,
                     pack.size());
  }
  FreeGAFMaterialCache();
  return 0;
}
