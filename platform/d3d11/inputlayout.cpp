/*
 * Turns Direct3D input elements into OpenGL vertex attribute formats and one instance divisor per
 * slot. Create reads the shader's container first, then walks the elements in order while tracking
 * each slot's class, divisor and next free offset, and last checks that each input of the shader
 * has an element. The first failed check ends the call, so a layout is built only from a fully
 * checked description. The finished layout has no method that changes it.
 */
#include "platform/d3d11/inputlayout.h"

#include <limits>
#include <string>

#include "platform/d3d11/log.h"
#include "platform/d3d11/semantics.h"
#include "platform/d3d11/shadercontainer.h"

namespace kd3d11 {
namespace {

constexpr UINT kMaxVertexBytes = 2048;
constexpr size_t kMaxSemanticName = 64;

// The size counts components, as OpenGL's attribute formats do, while bytes is the length of the
// whole element, used to place the next one.
struct ElementFormat {
  DXGI_FORMAT format;
  GLint size;
  GLenum type;
  bool normalized;
  UINT bytes;
};

constexpr ElementFormat kFormats[] = {
    {DXGI_FORMAT_R32_FLOAT, 1, GL_FLOAT, false, 4},
    {DXGI_FORMAT_R32G32_FLOAT, 2, GL_FLOAT, false, 8},
    {DXGI_FORMAT_R32G32B32_FLOAT, 3, GL_FLOAT, false, 12},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 4, GL_FLOAT, false, 16},
    // Bytes r, g, b, a in memory order, each read as value / 255.
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4, GL_UNSIGNED_BYTE, true, 4},
};

const ElementFormat* FindElementFormat(DXGI_FORMAT format) {
  for (const ElementFormat& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

HRESULT RefuseLayout(const char* why, const D3D11_INPUT_ELEMENT_DESC* element = nullptr) {
  if (element && element->SemanticName)
    Log("CreateInputLayout: %s (%.64s%u)", why, element->SemanticName, element->SemanticIndex);
  else
    Log("CreateInputLayout: %s", why);
  return E_INVALIDARG;
}

// Accepts 1 to 64 characters. The loop gives up at the 65th, so a name without a terminator is not
// read beyond that.
bool NameOk(const char* name) {
  if (!name || !*name) return false;
  for (size_t i = 0; name[i]; ++i)
    if (i >= kMaxSemanticName) return false;
  return true;
}

}  // namespace

HRESULT InputLayout::Create(const std::shared_ptr<DeviceCore>& core, const D3D11_INPUT_ELEMENT_DESC* elements,
                            UINT count, const void* bytecode, SIZE_T length, ID3D11InputLayout** out) {
  // A count of 0 passes even with a null array, for shaders that take no vertex data; the input
  // check at the end still applies.
  if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT || (count && !elements))
    return RefuseLayout("element count out of range");
  ShaderContainer container;
  const HRESULT parsed = ParseShaderContainer(bytecode, length, container, "CreateInputLayout");
  if (FAILED(parsed)) return parsed;
  if (container.stage != ShaderStage::kVertex) return RefuseLayout("the bytecode is not a vertex shader's");

  std::vector<VertexAttribute> attributes;
  // The divisor is kept per slot and not per attribute, so all elements of one slot have to agree
  // on it.
  std::array<GLuint, kVertexBufferSlots> divisors{};
  std::array<UINT, kVertexBufferSlots> nextOffset{};
  std::array<int, kVertexBufferSlots> slotClass;
  // -1 marks a slot no element has used yet; 0 stands for per-vertex and 1 for per-instance data.
  slotClass.fill(-1);
  for (UINT i = 0; i < count; ++i) {
    const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
    if (!NameOk(e.SemanticName)) return RefuseLayout("an element without a semantic name");
    // Looks back at earlier elements only, which compares each pair once.
    for (UINT j = 0; j < i; ++j)
      if (elements[j].SemanticIndex == e.SemanticIndex && SameSemantic(elements[j].SemanticName, e.SemanticName))
        return RefuseLayout("a semantic given twice", &e);
    const ElementFormat* format = FindElementFormat(e.Format);
    if (!format) return RefuseLayout("a vertex format this layer does not read", &e);
    if (e.InputSlot >= kVertexBufferSlots) return RefuseLayout("an input slot above 15", &e);
    const bool perInstance = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
    if (!perInstance && e.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA)
      return RefuseLayout("an unknown input class", &e);
    if (!perInstance && e.InstanceDataStepRate != 0) return RefuseLayout("a step rate on per-vertex data", &e);
    // Instance data that never steps: every instance reads element 0.
    const GLuint divisor = !perInstance             ? 0
                           : e.InstanceDataStepRate ? e.InstanceDataStepRate
                                                    : std::numeric_limits<GLuint>::max();
    const int classKey = perInstance ? 1 : 0;
    // The first element of a slot settles its class and divisor. After a per-instance element with
    // step rate 1, both a per-vertex element and one with step rate 2 are refused on that slot.
    if (slotClass[e.InputSlot] >= 0 && (slotClass[e.InputSlot] != classKey || divisors[e.InputSlot] != divisor))
      return RefuseLayout("one slot holds per-vertex and per-instance data, or two step rates", &e);
    slotClass[e.InputSlot] = classKey;
    divisors[e.InputSlot] = divisor;
    const UINT offset =
        e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
    // Testing offset first keeps the subtraction from wrapping, where offset + bytes could
    // overflow. A 12-byte element at 2036 ends at exactly 2048 and passes; at 2040 only 8 bytes
    // are left and it is refused.
    if (offset > kMaxVertexBytes || format->bytes > kMaxVertexBytes - offset || offset % 4)
      return RefuseLayout("an element outside the 2048-byte vertex or not 4-byte aligned", &e);
    // Appending continues after the slot's previously listed element: 12 bytes at 0, then an
    // appended 8-byte element, lands at 12 and leaves 20 for the next. This precedes the location
    // test so that an element no shader reads still takes up its space.
    nextOffset[e.InputSlot] = offset + format->bytes;
    const int location = AttributeLocation(e.SemanticName, e.SemanticIndex);
    if (location < 0) continue;  // no shader of this layer can read it
    attributes.push_back(
        {static_cast<GLuint>(location), e.InputSlot, format->size, format->type, format->normalized, offset});
  }
  // Searches the caller's elements and not the attributes, so an element skipped for want of a
  // location still counts as present.
  for (const ShaderInput& input : container.inputs) {
    bool found = false;
    for (UINT i = 0; i < count && !found; ++i)
      found = elements[i].SemanticIndex == input.index && SameSemantic(elements[i].SemanticName, input.semantic);
    if (!found) {
      Log("CreateInputLayout: the elements lack the shader's input %s%u", input.semantic.c_str(), input.index);
      return E_INVALIDARG;
    }
  }
  // A null out asks for the checks alone, and S_FALSE tells that they passed with nothing made.
  if (!out) return S_FALSE;
  *out = new InputLayout(core, std::move(attributes), divisors);
  return S_OK;
}

HRESULT InputLayout::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11InputLayout;
  return Answer(known ? static_cast<ID3D11InputLayout*>(this) : nullptr, out);
}

}  // namespace kd3d11
