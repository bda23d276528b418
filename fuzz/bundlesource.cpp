// Bundle sources as the bundle tool reads them (the GLSL files they name
// served from memory), then the bundle built from what was read, searched by
// the graphics plug-in and its containers parsed by the Direct3D layer: a
// bundle the tool writes must read back with the shaders' inputs and source.
#include "tools/bundlesource.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers64/rastermill/shadersection.h"
#include "fuzz/support/fuzzsupport.h"
#include "platform/d3d11/shadercontainer.h"
#include "tools/bundlewriter.h"

namespace {

void Fail(const char* what) { kesfuzz::Fault("bundle source: %s", what); }

// The section the plug-in finds for the stage must hold the tool's shader.
void CheckReadsBack(const std::string& bundle, const shaderbundle::Section& written) {
  const bool vertex = written.stage == shaderbundle::Stage::kVertex;
  const auto table = vertex ? std::span<const rastermill::ShaderMarker>(rastermill::kVertexShaderMarkers)
                            : std::span<const rastermill::ShaderMarker>(rastermill::kPixelShaderMarkers);
  const auto section = rastermill::FindShaderSection(bundle.data(), bundle.size(), 0, table);
  if (!section || !section->Container()) Fail("a written section is not found");
  kd3d11::ShaderContainer container;
  if (FAILED(kd3d11::ParseShaderContainer(section->Container(), section->ContainerLength(), container, "fuzz")))
    Fail("a written container does not parse");
  if (container.source != written.source) Fail("the source does not read back");
  if (vertex != (container.stage == kd3d11::ShaderStage::kVertex)) Fail("the stage does not read back");
  if (vertex) {
    if (container.inputs.size() != written.inputs.size()) Fail("the inputs do not read back");
    for (size_t i = 0; i < written.inputs.size(); ++i)
      if (container.inputs[i].semantic != written.inputs[i].semantic ||
          container.inputs[i].index != written.inputs[i].index)
        Fail("an input does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the source text. Every GLSL file it names exists, holding a short
// shader that mentions its name, except names starting with "missing".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const shaderbundle::FileLoader load = [](const std::string& path, std::string& contents, std::string& error) {
    if (path.rfind("missing", 0) == 0) {
      error = "cannot open " + path;
      return false;
    }
    contents = "#version 450\n// " + path + "\nvoid main() {}\n";
    return true;
  };
  std::vector<shaderbundle::Section> sections;
  std::string error;
  if (!shaderbundle::ParseBundleSource(text, load, sections, error)) {
    if (error.empty()) Fail("a refused source without a reason");
    return 0;
  }
  std::string bundle;
  if (!shaderbundle::BuildBundle(sections, bundle, error)) return 0;
  for (const shaderbundle::Section& s : sections) CheckReadsBack(bundle, s);
  return 0;
}
