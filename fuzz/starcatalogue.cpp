// Star catalogues: any text gives at most the asked number of stars, each of
// finite numbers, and a star field built from it as its catalogue file holds
// exactly those stars, all with finite vertices.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "gk/scene/starcatalogue.h"
#include "gk/scene/starfield.h"
#include "include/gkprimitive.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a 16-bit star count, then the catalogue text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint32_t count = in.U16() % (kMaxStars + 1);
  const std::string_view text = in.Rest();
  const std::vector<CatalogueStar> stars = ParseStarCatalogue(text.data(), text.size(), count);
  if (stars.size() > count) std::abort();
  for (const CatalogueStar& s : stars)
    if (!std::isfinite(s.magnitude) || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
        !std::isfinite(s.position.z))
      std::abort();

  kesfuzz::ResetFileLayer();
  kesfuzz::MemoryFile file("stars.txt", text);
  StarField field(15000, static_cast<int32_t>(count), "stars.txt", 1);
  field.Build();
  if (field.m_count != stars.size() || !field.m_prim || field.m_prim->count != 4 * static_cast<int32_t>(stars.size()))
    std::abort();
  // Stars of ordinary positions get finite quads whatever their magnitude.
  for (size_t i = 0; i < stars.size(); ++i) {
    const Float3& p = stars[i].position;
    if (std::fabs(p.x) > 1e30f || std::fabs(p.y) > 1e30f || std::fabs(p.z) > 1e30f) continue;
    for (size_t k = 0; k < 12; ++k)
      if (!std::isfinite(field.m_prim->positions[12 * i + k])) std::abort();
  }
  return 0;
}
