// Font descriptions read through the file layer as the client reads
// "fonts/<name>.txt": the size records and their glyphs, page look-ups
// (missing pages keep empty slots), then the size choice and glyph quads of
// every code in the record chosen for a few heights.
#include <cstring>

#include "fuzz/support/fuzzsupport.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/quadbatch.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(new kestest::RecordingGKGL);
  g_supervisor = supervisor;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fonts/fuzz.txt", data, size);
  GKFont font;
  if (!font.LoadFont("fuzz")) return 0;
  QuadBatch batch;
  const float clip[4] = {0, 0, 1920, 1080};
  std::memcpy(batch.m_clip, clip, sizeof clip);
  const float white[4] = {1, 1, 1, 1};
  for (float height : {1.0f, 12.0f, 16.0f, 40.0f, 5000.0f}) {
    const FontScale fs = font.SelectSize(height, height < 20);
    batch.m_penX = batch.m_penY = 0;
    for (int32_t code = 0; code < 256; ++code) font.AddGlyphQuad(&batch, fs, code, white, code == 65, false);
    LineBreak lb = fs.FindLineBreak("hello wide-world\tand more", 25, 100, true);
    (void)lb;
    batch.m_batches.Clear();
  }
  FontGlyph glyph;
  glyph.advance = 5;
  font.AddGlyph(glyph);
  font.AddPageTexture("fonts/fuzz_0.png");
  return 0;
}
