// Animation envelopes (LWMO, LWEN and DREN text) read through the file layer
// and evaluated across and past their keys with every end behaviour.
#include "gk/gkenvelope.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/vfs.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fuzz.env", data, size);
  VfsFile* f = VfsOpen("fuzz.env", "rb", nullptr);
  if (!f) return 0;
  GKEnvelope envelope(0.0f, 1.0f, 1.0f);
  envelope.Read(f);
  VfsClose(f);
  for (float t : {-1e30f, -2.5f, 0.0f, 0.3f, 1.0f, 7.75f, 1e6f, 3e38f}) envelope.Evaluate(t);
  for (int c = -1; c <= envelope.Channels(); ++c) envelope.GetMaxValue(c);
  return 0;
}
