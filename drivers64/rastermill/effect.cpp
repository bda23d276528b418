// Shader effects: parameters, constants and input layouts.
#include "drivers64/rastermill/effect.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "include/gkvfslibfuncs.h"

namespace rastermill {
namespace {

constexpr const char* kEffectSource = "effect";
// Where a refused input layout is reported.
constexpr int kInputLayoutLine = 280;

// The D3D11_BUFFER_DESC at the start of a body, and the parameter count
// after it.
constexpr size_t kDescBytes = 24;
constexpr size_t kCountBytes = 4;
// A parameter needs at least its name length and its value.
constexpr size_t kSmallestParameter = 8;
// The input element lists the draws hand over end within 16 entries.
constexpr UINT kMaxInputElements = 16;

// Reads the little-endian word at p.
uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A memory file of the host's, closed (and its copy of the bytes freed)
// when it goes.
class MemoryFile {
 public:
  MemoryFile(GKvfslibFuncsIF* vfs, const uint8_t* bytes, size_t length) : m_vfs(vfs) {
    // The host's memory file frees the buffer it reads when closed, so it
    // reads a copy: the section keeps its own body for the input layouts.
    void* copy = std::malloc(length);
    if (!copy) return;
    std::memcpy(copy, bytes, length);
    m_file = vfs->OpenMemory(copy, length);  // owns the copy from here on, even on failure
  }
  ~MemoryFile() {
    if (m_file) m_vfs->Close(m_file);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  VfsFile* Get() const { return m_file; }

 private:
  GKvfslibFuncsIF* m_vfs;
  VfsFile* m_file = nullptr;
};

}  // namespace

D3DEffect::D3DEffect(ComRef<ID3D11VertexShader> shader, ID3D11Device* device, std::shared_ptr<ShaderSection> section)
    : D3DEffect(device, std::move(section)) {
  m_vertexShader = std::move(shader);
}

D3DEffect::D3DEffect(ComRef<ID3D11PixelShader> shader, ID3D11Device* device, std::shared_ptr<ShaderSection> section)
    : D3DEffect(device, std::move(section)) {
  m_pixelShader = std::move(shader);
}

D3DEffect::D3DEffect(ID3D11Device* device, std::shared_ptr<ShaderSection> section)
    : m_device(device), m_section(std::move(section)) {
  if (!m_section) return;
  EffectLayout layout = ReadLayout(HostVfs(), m_section->Body(), m_section->Length());
  m_parameters = std::move(layout.parameters);
  for (const EffectParameter& p : m_parameters) m_byName.emplace(p.name, p.value);
  m_dirty = 0;
  if (!layout.described) return;
  m_desc = layout.desc;
  // A buffer the CPU is to read, or of no size, is not one the driver fills.
  if (m_desc.CPUAccessFlags != 0 || m_desc.ByteWidth == 0) return;
  if (m_desc.ByteWidth > kMaxConstantBytes) {
    DriverLog(0, "Constant buffer of %u bytes refused.\n", m_desc.ByteWidth);
    return;
  }
  m_desc.Usage = D3D11_USAGE_DYNAMIC;
  m_desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  const size_t allocated = (m_desc.ByteWidth + 15u) & ~size_t{15};
  m_constants.reset(static_cast<uint8_t*>(std::aligned_alloc(16, allocated)));
  if (!m_constants) throw std::bad_alloc();
  // The copy and the buffer start equal (zero), so that a value is only
  // ever held back from an upload when the GPU already has it.
  std::memset(m_constants.get(), 0, allocated);
  m_constantBytes = m_desc.ByteWidth;
  if (device) {
    const D3D11_SUBRESOURCE_DATA initial{m_constants.get(), 0, 0};
    if (FAILED(device->CreateBuffer(&m_desc, &initial, m_constantBuffer.Out()))) m_constantBuffer.Reset();
  }
}

D3DEffect::~D3DEffect() { ReleaseResources(); }

EffectLayout D3DEffect::ReadLayout(GKvfslibFuncsIF* vfs, const uint8_t* body, size_t length) {
  EffectLayout out;
  if (!vfs || !body || length < kDescBytes + kCountBytes) return out;
  MemoryFile file(vfs, body, length);
  if (!file.Get()) return out;

  uint8_t desc[kDescBytes];
  if (vfs->Read(desc, sizeof desc, file.Get()) != sizeof desc) return out;
  out.described = true;
  out.desc.ByteWidth = Word(desc);
  // Replaced whenever a buffer is made; kept only when it names a usage.
  const uint32_t usage = Word(desc + 4);
  out.desc.Usage = usage <= D3D11_USAGE_STAGING ? static_cast<D3D11_USAGE>(usage) : D3D11_USAGE_DEFAULT;
  out.desc.BindFlags = Word(desc + 8);
  out.desc.CPUAccessFlags = Word(desc + 12);
  out.desc.MiscFlags = Word(desc + 16);
  out.desc.StructureByteStride = Word(desc + 20);

  const uint32_t count = vfs->ReadUInt(file.Get());
  std::unordered_set<std::string> seen;
  char name[kMaxNameLength + 1];
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t at = vfs->Tell(file.Get());
    if (at < 0 || static_cast<uint64_t>(at) + kSmallestParameter > length) break;
    const uint32_t nameLength = vfs->ReadUInt(file.Get());
    if (nameLength > kMaxNameLength) break;
    name[0] = '\0';
    // Names hold no line break: Gets reads exactly their bytes.
    if (nameLength > 0) vfs->Gets(name, static_cast<int>(nameLength), file.Get());
    // Offsets and stages are 16-bit.
    const auto value = static_cast<int32_t>(vfs->ReadUInt(file.Get()) & 0xFFFFu);
    if (seen.insert(name).second) out.parameters.push_back({name, value});
  }
  return out;
}

int32_t D3DEffect::Write(const GKGLEffectHandle* handle, const void* data, uint32_t size, uint32_t stride,
                         int32_t element, bool compare) {
  if (!handle || !data || !m_constants) return 0;
  // Offsets come from archive data: a write lands inside the buffer or not
  // at all.
  if (handle->index < 0 || element < 0 || size > m_constantBytes) return 0;
  const uint64_t start = uint64_t(uint32_t(handle->index)) + uint64_t(stride) * uint64_t(uint32_t(element));
  if (start > m_constantBytes - size) return 0;
  uint8_t* target = m_constants.get() + start;
  if (compare && std::memcmp(target, data, size) == 0) return 1;
  std::memcpy(target, data, size);
  m_dirty = 1;
  return 1;
}

int32_t D3DEffect::SetValue(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL*, int32_t element) {
  return Write(handle, data, size, size, element, true);
}

int32_t D3DEffect::SetValueArray(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl,
                                 int32_t element) {
  return SetValue(handle, data, size, gl, element);
}

int32_t D3DEffect::SetFloat4(const GKGLEffectHandle* handle, const float* value, GKGL*, int32_t element) {
  return Write(handle, value, 16, 16, element, true);
}

// Each element of a float3 array takes a whole 16-byte register.
int32_t D3DEffect::SetFloat3(const GKGLEffectHandle* handle, const float* value, GKGL*, int32_t element) {
  return Write(handle, value, 12, 16, element, true);
}

int32_t D3DEffect::SetFloat2(const GKGLEffectHandle* handle, const float* value, GKGL*, int32_t element) {
  return Write(handle, value, 8, 8, element, true);
}

int32_t D3DEffect::SetFloat(const GKGLEffectHandle* handle, const float* value, GKGL*, int32_t element) {
  return Write(handle, value, 4, 4, element, true);
}

// Matrices change nearly every draw: they are copied without comparing.
int32_t D3DEffect::SetMatrix(const GKGLEffectHandle* handle, const Matrix4* value, GKGL*, int32_t element) {
  return Write(handle, value, 64, 64, element, false);
}

int32_t D3DEffect::SetTexture(const GKGLEffectHandle* handle, GKGLTexture* texture, int32_t, GKGL*) {
  if (!handle) return 0;
  if (CDirectX* driver = CDirectX::Current()) driver->BindTexture(handle->index, texture);
  return 1;
}

int32_t D3DEffect::SelectPass(const GKGLEffectHandle*, GKGLCB* value, GKGL*) {
  m_extraBuffer = value;
  return 1;
}

int32_t D3DEffect::GetParameterByName(const char* name, GKGLEffectHandle* out) {
  GKGLEffectHandle handle;
  const auto found = name ? m_byName.find(name) : m_byName.end();
  if (found != m_byName.end()) handle.index = found->second;
  if (out) *out = handle;
  return found != m_byName.end() ? 1 : 0;
}

void D3DEffect::Reserved11(GKGLEffectHandle* out) {
  if (out) *out = GKGLEffectHandle{};
}

bool D3DEffect::IsValidHandle(const GKGLEffectHandle* handle, GKGL*) { return handle && handle->index >= 0; }

void D3DEffect::UploadConstants(ID3D11DeviceContext* context) {
  if (!m_dirty || !m_constantBuffer || !context) return;
  m_dirty = 0;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context->Map(m_constantBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) || !mapped.pData) return;
  std::memcpy(mapped.pData, m_constants.get(), m_constantBytes);
  context->Unmap(m_constantBuffer.Get(), 0);
}

ID3D11InputLayout* D3DEffect::GetInputLayout(ID3D11Device* device, int32_t vertexFormat,
                                             const D3D11_INPUT_ELEMENT_DESC* elements) {
  const auto cached = m_inputLayouts.find(vertexFormat);
  if (cached != m_inputLayouts.end()) return cached->second.Get();
  if (!device) return nullptr;
  UINT count = 0;
  while (elements && count < kMaxInputElements && elements[count].SemanticName) ++count;
  const uint8_t* container = m_section ? m_section->Container() : nullptr;
  const size_t containerLength = m_section ? m_section->ContainerLength() : 0;
  ComRef<ID3D11InputLayout> layout;
  const HRESULT hr =
      device->CreateInputLayout(count ? elements : nullptr, count, container, containerLength, layout.Out());
  if (FAILED(hr) || !layout) {
    LogHResult(FAILED(hr) ? hr : E_FAIL, kInputLayoutLine, kEffectSource);
    return nullptr;
  }
  ID3D11InputLayout* made = layout.Get();
  m_inputLayouts.emplace(vertexFormat, std::move(layout));
  return made;
}

void D3DEffect::ReleaseShaders() {
  m_vertexShader.Reset();
  m_pixelShader.Reset();
}

void D3DEffect::ReleaseResources() {
  m_parameters.clear();
  m_byName.clear();
  m_section.reset();
  m_constants.reset();
  m_constantBytes = 0;
  m_dirty = 0;
  m_constantBuffer.Reset();
  m_inputLayouts.clear();
}

}  // namespace rastermill
