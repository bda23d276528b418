// The GAF mesh-pack reader over every version: any input gives null (an
// unknown version), the default sphere, or a mesh whose every index names a
// vertex of its part; the shared material cache stays consistent; and the
// scan for the record costs the pack's size: no byte is read more than
// twice (once before the table's offset sends the scan back, once after).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/meshcheck.h"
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
  GafPackScan scan;
  LoadGAFPackFromMemory(name.c_str(), "fuzz.gaf", reinterpret_cast<const uint8_t*>(pack.data()), pack.size(),
                        kesfuzz::CheckAndReleaseMesh, &scan);
  if (scan.bytes > 2 * pack.size())
    kesfuzz::Fault("gafpack: %zu records tried, %zu bytes read from a pack of %zu", scan.attempts, scan.bytes,
                   pack.size());
  FreeGAFMaterialCache();
  return 0;
}
