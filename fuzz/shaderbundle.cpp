// Shader bundles as the graphics plug-in is handed them: the section search
// for a vertex and a pixel shader over the bundle's bytes, then, for a
// section found, the effect made from it (its layout read through the host's
// memory files and its constant copy sized), without a device, and the
// parameters looked up and written as the game's effects do.
#include <memory>
#include <string>

#include "drivers64/rastermill/effect.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/shadersection.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/supervisor/driverloader.h"
#include "gk/vfslibfuncs.h"

namespace {

using rastermill::D3DEffect;
using rastermill::ShaderSection;

// The parameters' values as the effect's setters write them.
void UseEffect(D3DEffect& effect, const ShaderSection& section) {
  const rastermill::EffectLayout layout =
      D3DEffect::ReadLayout(rastermill::HostVfs(), section.Body(), section.Length());
  const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const rastermill::EffectParameter& p : layout.parameters) {
    GKGLEffectHandle handle;
    if (!effect.GetParameterByName(p.name.c_str(), &handle)) std::abort();  // every parameter read is found
    effect.SetFloat4(&handle, values, nullptr, 0);
    effect.SetFloat4(&handle, values, nullptr, 3);
    effect.SetMatrix(&handle, reinterpret_cast<const Matrix4*>(values), nullptr, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  DriverHostFuncs* host = TheDriverHostFuncs();
  host->ini = TheIniFuncs();
  host->log = TheLogFuncs();
  host->vfs = TheVfslibFuncs();
  rastermill::SetHost(host);
  return 0;
}

// Input: the bundle's bytes, searched first for a vertex and then for a
// pixel shader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of its exact size, so that a search running past it is caught.
  std::unique_ptr<uint8_t[]> bundle(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, bundle.get());
  for (const auto& table : {std::span<const rastermill::ShaderMarker>(rastermill::kVertexShaderMarkers),
                            std::span<const rastermill::ShaderMarker>(rastermill::kPixelShaderMarkers)}) {
    std::shared_ptr<ShaderSection> section = rastermill::FindShaderSection(bundle.get(), size, 0, table);
    if (!section) continue;
    if (section->Container() &&
        (section->Container() < section->Body() ||
         section->Container() + section->ContainerLength() != section->Body() + section->Length()))
      std::abort();
    D3DEffect effect(rastermill::ComRef<ID3D11VertexShader>(), nullptr, section);
    UseEffect(effect, *section);
  }
  return 0;
}
