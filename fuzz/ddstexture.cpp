// The graphics plug-in's DDS reader: the headers split and checked, then
// every kept level laid out over the texels; the first and last byte of
// each level's rows are read, so a layout that points past the file is
// caught.
#include "drivers64/rastermill/ddstexture.h"

#include "fuzz/support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a byte choosing the largest side kept (0: all), then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t choice = in.U8();
  const uint32_t maxSize = choice & 0x80 ? 0u : 1u << (choice & 15);
  const std::string_view rest = in.Take(in.Remaining());
  rastermill::DdsFile file;
  if (!rastermill::SplitDdsFile(rest.data(), rest.size(), file)) return 0;
  rastermill::DdsDescription d;
  if (!rastermill::ReadDdsDescription(file.header, file.extension, d)) return 0;
  rastermill::DdsLayout layout;
  if (!rastermill::DdsSubresourceLayout(d, maxSize, file.texelBytes, file.texels, layout)) return 0;
  volatile uint32_t sum = 0;
  for (const D3D11_SUBRESOURCE_DATA& s : layout.subresources) {
    const auto* p = static_cast<const uint8_t*>(s.pSysMem);
    const size_t bytes = s.SysMemSlicePitch;  // a level's rows; a 3-D level's first slice
    if (bytes) sum = sum + p[0] + p[bytes - 1];
  }
  return 0;
}
