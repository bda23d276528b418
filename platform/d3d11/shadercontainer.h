#pragma once
// The compiled-shader container this layer takes where Direct3D takes
// bytecode: "DXBC" (so a search for a container finds it), the tag "KGLS",
// a format version, the stage, for a vertex shader the input semantics it
// reads, then the GLSL source. Everything after "DXBC" is little-endian:
//   "KGLS", uint32 version (1), uint32 stage (0 vertex, 1 pixel),
//   vertex only: uint32 input count, per input {uint8 name length, name,
//   uint8 semantic index}, then uint32 source length and the source.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

enum class ShaderStage : uint32_t { kVertex = 0, kPixel = 1 };

struct ShaderInput {
  std::string semantic;
  UINT index = 0;
};

struct ShaderContainer {
  ShaderStage stage = ShaderStage::kVertex;
  std::vector<ShaderInput> inputs;
  std::string source;
};

constexpr uint32_t kShaderContainerVersion = 1;
constexpr size_t kMaxShaderInputs = 16;
constexpr size_t kMaxShaderSource = 1u << 20;

// Reads a container of the given length; E_INVALIDARG (logged under the
// call's name) for anything else: foreign bytecode, another version, a
// count or length beyond the bytes given or beyond the caps above.
HRESULT ParseShaderContainer(const void* bytes, size_t length, ShaderContainer& out, const char* call);

}  // namespace kd3d11
