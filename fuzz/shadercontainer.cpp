// Compiled-shader containers as the Direct3D layer is handed them where
// Direct3D takes bytecode (CreateVertexShader, CreatePixelShader,
// CreateInputLayout), and input layouts: the elements a caller describes,
// checked against each other and against the inputs the container lists.
// The layout is checked as a call without a result pointer does, so no
// device is needed.
#include "platform/d3d11/shadercontainer.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "platform/d3d11/inputlayout.h"

namespace {

using namespace kd3d11;

// Mostly formats the layer reads, some it does not.
constexpr DXGI_FORMAT kFormats[] = {
    DXGI_FORMAT_R32_FLOAT,          DXGI_FORMAT_R32G32_FLOAT,   DXGI_FORMAT_R32G32B32_FLOAT,
    DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN,
};

constexpr const char* kSemantics[] = {"POSITION", "COLOR", "TEXCOORD", "NORMAL", "position", "BLENDWEIGHT"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the container behind a 16-bit length, the element count (one
// byte), then per element: a semantic (one byte: below 6 one of the common
// names, else a name of that many bytes - 6 from the input), the semantic
// index, a format choice, the slot, the offset selector, the class and the
// step rate (one byte each).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string_view piece = in.Piece();
  // The container in a buffer of its exact size.
  std::unique_ptr<uint8_t[]> bytecode(new uint8_t[piece.size() ? piece.size() : 1]);
  std::copy(piece.begin(), piece.end(), bytecode.get());
  const void* code = piece.empty() && (size & 1) ? nullptr : bytecode.get();

  ShaderContainer container;
  if (SUCCEEDED(ParseShaderContainer(code, piece.size(), container, "fuzz"))) {
    if (container.inputs.size() > kMaxShaderInputs || container.source.size() > kMaxShaderSource) std::abort();
  }

  const UINT count = in.U8() % (D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT + 2);
  std::vector<std::string> names;
  names.reserve(count);
  std::vector<D3D11_INPUT_ELEMENT_DESC> elements(count);
  for (D3D11_INPUT_ELEMENT_DESC& e : elements) {
    const uint8_t semantic = in.U8();
    names.emplace_back(semantic < 6 ? std::string(kSemantics[semantic]) : std::string(in.Take(semantic - 6u)));
    e.SemanticName = semantic == 255 ? nullptr : names.back().c_str();
    e.SemanticIndex = in.U8() % 10;
    e.Format = kFormats[in.U8() % std::size(kFormats)];
    e.InputSlot = in.U8() % 18;
    const uint8_t offset = in.U8();
    e.AlignedByteOffset = offset == 255 ? D3D11_APPEND_ALIGNED_ELEMENT : offset * 9u;
    e.InputSlotClass = static_cast<D3D11_INPUT_CLASSIFICATION>(in.U8() % 3);
    e.InstanceDataStepRate = in.U8() % 3;
  }
  InputLayout::Create(nullptr, count ? elements.data() : nullptr, count, code, piece.size(), nullptr);
  return 0;
}
