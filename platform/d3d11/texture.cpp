/*
 * Turns Direct3D 11 texture descriptions into objects backed by an OpenGL texture, a copy in
 * program memory, or both, and moves texels between them. CheckTextureDesc must accept a
 * description, and fill in its mip count, before CreateTextureObject builds the object for its
 * dimension and has Initialize allocate storage and write any initial data. The COM face is a thin
 * template over Texture, which does the work for 1D, 2D and 3D alike. Texels stay in Direct3D's
 * layout in memory and in callers' buffers; packed depth-stencil values are reordered only on the
 * way to or from OpenGL.
 */
#include "platform/d3d11/texture.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d11/log.h"

namespace kd3d11 {
namespace {

// CheckTextureDesc refuses only what is larger: 16384x16384 at 4 bytes a texel is exactly this
// much and passes, a second array slice does not.
constexpr uint64_t kMaxTextureBytes = uint64_t{1} << 30;

// The target picked here decides which storage, upload and read-back calls fit the texture. Sample
// count is tested before the cube flag, which is unambiguous because CheckTextureDesc refuses a
// multisampled cube. For cubes arraySize counts faces: 6 gives a plain cube map, 12 a cube map
// array.
GLenum ChooseTarget(const TextureDesc& d) {
  switch (d.dimension) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
      return d.arraySize > 1 ? GL_TEXTURE_1D_ARRAY : GL_TEXTURE_1D;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
      return GL_TEXTURE_3D;
    default:
      if (d.sample.Count > 1) return d.arraySize > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
      if (d.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
        return d.arraySize > 6 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
      return d.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  }
}

// Direct3D keeps the stencil byte above the 24 depth bits; OpenGL below.
void DepthStencilToGL(uint8_t* texels, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, texels + i, 4);
    // A rotation by one byte: stencil 0x80 over depth 0xFFFFFF, 0x80FFFFFF, becomes 0xFFFFFF80. It
    // is not its own inverse, so applying it twice to the same texels corrupts them.
    v = (v << 8) | (v >> 24);
    std::memcpy(texels + i, &v, 4);
  }
}
void DepthStencilFromGL(uint8_t* texels, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, texels + i, 4);
    // Undoes DepthStencilToGL: 0xFFFFFF80 becomes 0x80FFFFFF again.
    v = (v >> 8) | (v << 24);
    std::memcpy(texels + i, &v, 4);
  }
}

bool Packed24_8(const FormatInfo& f) { return f.transferType == GL_UNSIGNED_INT_24_8; }

// Joins one COM interface with the shared Texture code. The three instantiations differ only in
// InterfaceTag and Fill, which are specialised below; a new texture interface needs both.
template <class Interface, class DescType>
class TextureObject final : public ComObject<Interface>, public Texture {
 public:
  TextureObject(std::shared_ptr<DeviceCore> core, const TextureDesc& desc, const FormatInfo& storage)
      : Texture(std::move(core), desc, storage) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    // InterfaceTag admits just the object's own dimension, so a 2D texture does not answer for
    // ID3D11Texture3D.
    const bool known =
        riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11Resource || riid == InterfaceTag();
    return this->Answer(known ? static_cast<Interface*>(this) : nullptr, out);
  }
  void GetDevice(ID3D11Device** out) override { Core()->GetDevice(out); }
  void GetType(D3D11_RESOURCE_DIMENSION* out) override {
    if (out) *out = Desc().dimension;
  }
  void GetDesc(DescType* out) override {
    if (out) Fill(*out);
  }
  // Texture is not itself a COM interface, so code holding a Texture pointer gets the resource
  // pointer through this override.
  ID3D11Resource* AsResource() override { return this; }

 private:
  static IID InterfaceTag();
  void Fill(DescType& out) const;
};

template <>
IID TextureObject<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>::InterfaceTag() {
  return IID_ID3D11Texture1D;
}
template <>
IID TextureObject<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>::InterfaceTag() {
  return IID_ID3D11Texture2D;
}
template <>
IID TextureObject<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>::InterfaceTag() {
  return IID_ID3D11Texture3D;
}

template <>
void TextureObject<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>::Fill(D3D11_TEXTURE1D_DESC& o) const {
  const TextureDesc& d = Desc();
  // Filled by position: the values must stay in the order in which D3D11_TEXTURE1D_DESC declares
  // its fields, as in the two versions below.
  o = {d.width, d.mipLevels, d.arraySize, d.format, d.usage, d.bindFlags, d.cpuAccessFlags, d.miscFlags};
}
template <>
void TextureObject<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>::Fill(D3D11_TEXTURE2D_DESC& o) const {
  const TextureDesc& d = Desc();
  o = {d.width,  d.height, d.mipLevels, d.arraySize,      d.format,
       d.sample, d.usage,  d.bindFlags, d.cpuAccessFlags, d.miscFlags};
}
template <>
void TextureObject<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>::Fill(D3D11_TEXTURE3D_DESC& o) const {
  const TextureDesc& d = Desc();
  // Array size and sample description are left out because a 3D description has no such fields.
  o = {d.width, d.height, d.depth, d.mipLevels, d.format, d.usage, d.bindFlags, d.cpuAccessFlags, d.miscFlags};
}

using Texture1DObject = TextureObject<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using Texture2DObject = TextureObject<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using Texture3DObject = TextureObject<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

}  // namespace

// Creates nothing in OpenGL; Allocate does that and can report failure. The format entry is kept
// by pointer, so it must outlive the texture.
Texture::Texture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc, const FormatInfo& storage)
    : m_core(std::move(core)), m_desc(desc), m_storage(&storage), m_layout(desc, storage) {
  m_mapped.assign(m_layout.Count(), false);
}

// The shared core pointer keeps the core alive until the name has been handed over for deletion.
Texture::~Texture() { m_core->Delete(GLKind::kTexture, m_name); }

HRESULT Texture::Allocate() {
  // Staging and dynamic textures keep a copy of all subresources in memory. For the other usages
  // m_memory stays empty, which Write and UploadMemory test to see whether there is a copy.
  if (m_desc.usage == D3D11_USAGE_STAGING || m_desc.usage == D3D11_USAGE_DYNAMIC) m_memory.resize(m_layout.TotalSize());
  if (InMemoryOnly()) return S_OK;
  // A limit of 0 means none. The test comes before any OpenGL object exists, so a refusal leaves
  // nothing to delete there.
  const uint64_t limit = m_core->TextureMemoryLimit();
  if (limit && m_layout.TotalSize() > limit) {
    Log("texture storage: %zu bytes is more than the %llu configured: out of memory", m_layout.TotalSize(),
        static_cast<unsigned long long>(limit));
    return E_OUTOFMEMORY;
  }
  m_target = ChooseTarget(m_desc);
  m_name = CreateGLTexture(m_target);
  // Without a name, a recorded OpenGL error is answered as out of memory, and no recorded error as
  // a plain failure.
  if (!m_name) return TakeGLError("glCreateTextures") == S_OK ? E_FAIL : E_OUTOFMEMORY;
  const GLenum internal = m_storage->internalFormat;
  const auto levels = static_cast<GLsizei>(m_desc.mipLevels);
  const auto w = static_cast<GLsizei>(m_desc.width);
  const auto h = static_cast<GLsizei>(m_desc.height);
  const auto layers = static_cast<GLsizei>(m_desc.arraySize);
  // Storage for all mip levels is made at once. Array layers take the next free dimension: the
  // height for 1D arrays, the depth for 2D arrays. A cube map takes only its face size, since six
  // faces are implied, while a cube map array takes its count of faces, 12 for two cubes.
  switch (m_target) {
    case GL_TEXTURE_1D:
      glTextureStorage1D(m_name, levels, internal, w);
      break;
    case GL_TEXTURE_1D_ARRAY:
      glTextureStorage2D(m_name, levels, internal, w, layers);
      break;
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
      glTextureStorage2D(m_name, levels, internal, w, h);
      break;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
      glTextureStorage3D(m_name, levels, internal, w, h, layers);
      break;
    case GL_TEXTURE_3D:
      glTextureStorage3D(m_name, levels, internal, w, h, static_cast<GLsizei>(m_desc.depth));
      break;
    case GL_TEXTURE_2D_MULTISAMPLE:
      // Multisample storage takes no level count; CheckTextureDesc admits only one level for it.
      glTextureStorage2DMultisample(m_name, static_cast<GLsizei>(m_desc.sample.Count), internal, w, h, GL_TRUE);
      break;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
      glTextureStorage3DMultisample(m_name, static_cast<GLsizei>(m_desc.sample.Count), internal, w, h, layers, GL_TRUE);
      break;
  }
  // A zero first entry marks a format that needs no channel reordering.
  if (m_storage->swizzle[0] && m_desc.sample.Count == 1) {
    const GLint swizzle[4] = {static_cast<GLint>(m_storage->swizzle[0]), static_cast<GLint>(m_storage->swizzle[1]),
                              static_cast<GLint>(m_storage->swizzle[2]), static_cast<GLint>(m_storage->swizzle[3])};
    glTextureParameteriv(m_name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  // On an error the name stays in m_name, and the destructor hands it over when the caller
  // releases the object.
  return TakeGLError("texture storage");
}

HRESULT Texture::Initialize(const D3D11_SUBRESOURCE_DATA* initial) {
  HRESULT hr = Allocate();
  if (FAILED(hr) || !initial) return hr;
  // The initial array must hold one entry for each subresource, in subresource order. The first
  // failed write ends the loop, and CreateTextureObject then releases the half-filled texture.
  for (UINT sub = 0; sub < m_layout.Count(); ++sub) {
    const D3D11_SUBRESOURCE_DATA& data = initial[sub];
    hr = Write(sub, nullptr, data.pSysMem, data.SysMemPitch, data.SysMemSlicePitch);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Takes positions and sizes in texels even for compressed formats, and data already in OpenGL's
// byte order. The byte count matters only to the compressed calls; the others read data by the
// current unpack state, which must describe rows without padding.
void Texture::SendToGL(UINT mip, UINT layer, UINT x, UINT y, UINT z, UINT w, UINT h, UINT d, const void* data,
                       size_t bytes) const {
  const auto level = static_cast<GLint>(mip);
  const auto size = static_cast<GLsizei>(bytes);
  const FormatInfo& f = *m_storage;
  const GLint X = static_cast<GLint>(x), Y = static_cast<GLint>(y), Z = static_cast<GLint>(z);
  const GLint L = static_cast<GLint>(layer);
  const GLsizei W = static_cast<GLsizei>(w), H = static_cast<GLsizei>(h), D = static_cast<GLsizei>(d);
  switch (m_target) {
    case GL_TEXTURE_1D:
      if (f.compressed)
        glCompressedTextureSubImage1D(m_name, level, X, W, f.internalFormat, size, data);
      else
        glTextureSubImage1D(m_name, level, X, W, f.transferFormat, f.transferType, data);
      break;
    case GL_TEXTURE_1D_ARRAY:
      // A 1D array keeps its layers along y, so the layer replaces the y offset and the height is
      // 1.
      if (f.compressed)
        glCompressedTextureSubImage2D(m_name, level, X, L, W, 1, f.internalFormat, size, data);
      else
        glTextureSubImage2D(m_name, level, X, L, W, 1, f.transferFormat, f.transferType, data);
      break;
    case GL_TEXTURE_2D:
      if (f.compressed)
        glCompressedTextureSubImage2D(m_name, level, X, Y, W, H, f.internalFormat, size, data);
      else
        glTextureSubImage2D(m_name, level, X, Y, W, H, f.transferFormat, f.transferType, data);
      break;
    case GL_TEXTURE_3D:
      if (f.compressed)
        glCompressedTextureSubImage3D(m_name, level, X, Y, Z, W, H, D, f.internalFormat, size, data);
      else
        glTextureSubImage3D(m_name, level, X, Y, Z, W, H, D, f.transferFormat, f.transferType, data);
      break;
    // Here z is ignored and the layer takes its place. The calls that name the texture directly
    // address a plain cube map's faces this way too, although its storage was made with the 2D
    // call.
    default:  // arrays and cube faces are layers
      if (f.compressed)
        glCompressedTextureSubImage3D(m_name, level, X, Y, L, W, H, 1, f.internalFormat, size, data);
      else
        glTextureSubImage3D(m_name, level, X, Y, L, W, H, 1, f.transferFormat, f.transferType, data);
      break;
  }
}

// Copies the caller's rows into a packed buffer, then from there into the memory copy, if there is
// one, and into OpenGL, if the texture has a name there. A null box means the whole subresource.
HRESULT Texture::Write(UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT depthPitch) {
  if (subresource >= m_layout.Count() || !data) return E_INVALIDARG;
  if (m_desc.sample.Count > 1) return Refuse("texture write", "a multisampled texture takes no texels");
  const SubresourceLayout& s = m_layout.At(subresource);
  UINT x = 0, y = 0, z = 0, w = s.width, h = s.height, d = s.depth;
  if (box) {
    // Empty and reversed boxes are refused too, so the subtractions below cannot wrap around.
    if (box->left >= box->right || box->top >= box->bottom || box->front >= box->back || box->right > s.width ||
        box->bottom > s.height || box->back > s.depth)
      return Refuse("texture write", "box outside the subresource");
    x = box->left, y = box->top, z = box->front;
    w = box->right - box->left, h = box->bottom - box->top, d = box->back - box->front;
    // The OR catches a stray low bit in either coordinate: x = 4 and y = 6 give 6, and 6 & 3 is 2,
    // so the box is refused.
    if (m_storage->compressed && ((x | y) & 3)) return Refuse("texture write", "box not on 4x4 blocks");
  }
  const FormatInfo& f = *m_storage;
  // For compressed formats f.bytes is the size of a 4x4 block, and partial blocks count whole: a
  // mip 2 texels wide still takes (2 + 3) / 4 = 1 block per row.
  const UINT rowBytes = f.compressed ? ((w + 3) / 4) * f.bytes : w * f.bytes;
  const UINT rows = f.compressed ? (h + 3) / 4 : h;
  // The pitch matters only from the second row on, so a single row may come with any pitch, even
  // 0. The depth pitch is treated likewise for a single slice.
  if (rows > 1 && rowPitch < rowBytes) return Refuse("texture write", "row pitch below one row");
  if (d > 1 && depthPitch < rowBytes * rows) return Refuse("texture write", "depth pitch below one slice");
  const auto* src = static_cast<const uint8_t*>(data);
  const size_t packed = static_cast<size_t>(rowBytes) * rows * d;

  // Packing drops the caller's padding between rows and slices, and gives a buffer that can be
  // reordered in place while the caller's data stays untouched.
  std::vector<uint8_t> tight(packed);
  for (UINT k = 0; k < d; ++k)
    for (UINT r = 0; r < rows; ++r)
      std::memcpy(&tight[(static_cast<size_t>(k) * rows + r) * rowBytes],
                  src + static_cast<size_t>(k) * depthPitch + static_cast<size_t>(r) * rowPitch, rowBytes);

  // This must come before DepthStencilToGL below, which changes the packed buffer: the memory copy
  // holds Direct3D's order.
  if (!m_memory.empty()) {
    // Memory is addressed in blocks for compressed formats: x = 8 is block column 2, byte 16 of
    // the row with 8-byte blocks.
    const UINT blockX = f.compressed ? x / 4 : x, blockY = f.compressed ? y / 4 : y;
    uint8_t* base = Memory(subresource);
    for (UINT k = 0; k < d; ++k)
      for (UINT r = 0; r < rows; ++r)
        std::memcpy(base + static_cast<size_t>(z + k) * s.depthPitch + static_cast<size_t>(blockY + r) * s.rowPitch +
                        static_cast<size_t>(blockX) * f.bytes,
                    &tight[(static_cast<size_t>(k) * rows + r) * rowBytes], rowBytes);
  }
  if (InMemoryOnly()) return S_OK;
  if (Packed24_8(f)) DepthStencilToGL(tight.data(), tight.size());
  SendToGL(MipOf(subresource), LayerOf(subresource), x, y, z, w, h, d, tight.data(), tight.size());
  return TakeGLError("texture upload");
}

HRESULT Texture::UploadMemory(UINT subresource) {
  // Having nothing to send counts as success, so callers need not ask first whether the texture
  // has both sides.
  if (InMemoryOnly() || m_memory.empty() || subresource >= m_layout.Count()) return S_OK;
  const SubresourceLayout& s = m_layout.At(subresource);
  // Works on a copy because the reordering happens in place and m_memory must keep Direct3D's
  // order.
  std::vector<uint8_t> texels(Memory(subresource), Memory(subresource) + s.size);
  if (Packed24_8(*m_storage)) DepthStencilToGL(texels.data(), texels.size());
  SendToGL(MipOf(subresource), LayerOf(subresource), 0, 0, 0, s.width, s.height, s.depth, texels.data(), texels.size());
  return TakeGLError("texture upload");
}

// The out buffer must hold the subresource's full layout size. OpenGL cannot read a multisampled
// texture this way, so SwapChain::ReadBack resolves into a single-sampled one first.
HRESULT Texture::ReadFromGL(UINT subresource, uint8_t* out) const {
  if (InMemoryOnly() || subresource >= m_layout.Count()) return E_INVALIDARG;
  const SubresourceLayout& s = m_layout.At(subresource);
  const FormatInfo& f = *m_storage;
  const auto level = static_cast<GLint>(MipOf(subresource));
  GLint y = 0, z = 0;
  GLsizei h = static_cast<GLsizei>(s.height), d = static_cast<GLsizei>(s.depth);
  const auto layer = static_cast<GLint>(LayerOf(subresource));
  // Selects one layer along the axis the target stores layers on: y for 1D arrays, z for 2D arrays
  // and cube faces. Plain 1D, 2D and 3D textures are read whole from offset 0.
  if (m_target == GL_TEXTURE_1D_ARRAY) {
    y = layer;
    h = 1;
  } else if (m_target != GL_TEXTURE_1D && m_target != GL_TEXTURE_2D && m_target != GL_TEXTURE_3D) {
    z = layer;
    d = 1;
  }
  const auto size = static_cast<GLsizei>(s.size);
  if (f.compressed)
    glGetCompressedTextureSubImage(m_name, level, 0, y, z, static_cast<GLsizei>(s.width), h, d, size, out);
  else
    glGetTextureSubImage(m_name, level, 0, y, z, static_cast<GLsizei>(s.width), h, d, f.transferFormat, f.transferType,
                         size, out);
  if (Packed24_8(f)) DepthStencilFromGL(out, s.size);
  return TakeGLError("texture read-back");
}

// Runs before any object exists, and changes d in one way only: a mip count of 0 becomes the full
// count. Dimensions a texture type does not use must arrive as 1, since 0 is refused.
HRESULT CheckTextureDesc(const DeviceCore& core, TextureDesc& d, const D3D11_SUBRESOURCE_DATA* initial,
                         const char* call) {
  const FormatInfo* format = FindFormat(d.format);
  if (!format) {
    Log("%s: format %d is not supported", call, static_cast<int>(d.format));
    return E_INVALIDARG;
  }
  const bool cube = d.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
  const bool is3D = d.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  const UINT maxSize = core.MaxTextureDimension(d.dimension, cube);
  if (d.width == 0 || d.height == 0 || d.depth == 0) return Refuse(call, "a dimension of 0");
  if (d.width > maxSize || d.height > maxSize || d.depth > maxSize) {
    Log("%s: %ux%ux%u exceeds the largest texture, %u", call, d.width, d.height, d.depth, maxSize);
    return E_INVALIDARG;
  }
  if (d.arraySize == 0) return Refuse(call, "an array size of 0");
  if (cube) {
    if (d.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || d.arraySize % 6 != 0 || d.width != d.height)
      return Refuse(call, "a cube needs square faces in multiples of six");
    // A single cube skips this test; only more than six faces need feature level 10.1 and count
    // against the array limit.
    if (d.arraySize > 6 && (core.FeatureLevel() < D3D_FEATURE_LEVEL_10_1 || d.arraySize > core.MaxArraySize()))
      return Refuse(call, "cube arrays are not available");
  } else if (d.arraySize > core.MaxArraySize()) {
    return Refuse(call, "array size above the limit");
  }
  // The longest side sets the chain's length: a 256x64 texture has as many levels as a 256x256
  // one.
  const UINT full = FullMipCount(std::max({d.width, d.height, d.depth}));
  if (d.mipLevels == 0) d.mipLevels = full;
  if (d.mipLevels > full) return Refuse(call, "more mip levels than the size has");
  if (d.sample.Count == 0) return Refuse(call, "a sample count of 0");
  if (d.sample.Count > 1) {
    // A multisampled texture must ask for one level outright, because a request of 0 has become
    // the full chain by now.
    if (d.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || d.mipLevels != 1 || cube ||
        d.usage != D3D11_USAGE_DEFAULT || !core.SampleCountSupported(d.sample.Count) || d.sample.Quality != 0)
      return Refuse(call, "multisampling not available for this texture");
    if (initial) return Refuse(call, "a multisampled texture takes no initial data");
  }
  // Each usage limits CPU access. Immutable textures also need their texels now, and staging
  // textures may not be bound to the pipeline.
  switch (d.usage) {
    case D3D11_USAGE_DEFAULT:
      if (d.cpuAccessFlags) return Refuse(call, "default usage with CPU access");
      break;
    case D3D11_USAGE_IMMUTABLE:
      if (d.cpuAccessFlags || !initial) return Refuse(call, "immutable usage needs initial data and no CPU access");
      break;
    case D3D11_USAGE_DYNAMIC:
      if (d.cpuAccessFlags != D3D11_CPU_ACCESS_WRITE || d.mipLevels != 1 || d.arraySize != 1)
        return Refuse(call, "dynamic textures have one level, one slice and write access");
      break;
    case D3D11_USAGE_STAGING:
      if (d.bindFlags || !(d.cpuAccessFlags & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)))
        return Refuse(call, "staging textures have CPU access and no binding");
      break;
    default:
      return Refuse(call, "unknown usage");
  }
  const UINT allowedBind = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL;
  if (d.bindFlags & ~allowedBind) return Refuse(call, "a binding textures do not take");
  if ((d.bindFlags & D3D11_BIND_RENDER_TARGET) && (format->compressed || format->depth != DepthKind::kNone))
    return Refuse(call, "the format cannot be a render target");
  // A format without depth of its own still passes if the storage chosen for it as a depth-stencil
  // target has depth.
  if ((d.bindFlags & D3D11_BIND_DEPTH_STENCIL) &&
      (is3D || (format->depth == DepthKind::kNone && StorageFormat(d.format, true)->depth == DepthKind::kNone)))
    return Refuse(call, "the format or dimension cannot be a depth-stencil target");
  // Comparing the masked bits with both flags demands both; a plain non-zero test would accept
  // either one.
  if ((d.miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) &&
      (d.bindFlags & (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET)) !=
          (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET))
    return Refuse(call, "generating mips needs shader-resource and render-target binding");
  // Applies to the top level only; smaller mips may end in partial blocks, which Write rounds up.
  if (format->compressed && (d.width % 4 || d.height % 4))
    return Refuse(call, "block-compressed textures are a whole number of blocks");
  const FormatInfo* storage = StorageFormat(d.format, d.bindFlags & D3D11_BIND_DEPTH_STENCIL);
  // Starting from a 64-bit width keeps the products from being cut to 32 bits. Compressed formats
  // count bytes per block of 16 texels, hence the division: 256x256 at 8 bytes a block is 65536 *
  // 8 / 16 = 32768 bytes. Smaller mips are not counted.
  uint64_t bytes = uint64_t{d.width} * d.height * d.depth * d.arraySize * storage->bytes * d.sample.Count;
  if (storage->compressed) bytes /= 16;
  if (bytes > kMaxTextureBytes) {
    Log("%s: %llu bytes is beyond the layer's largest resource", call, static_cast<unsigned long long>(bytes));
    return E_OUTOFMEMORY;
  }
  if (initial) {
    // Built after the mip count is settled, so that the loop visits every subresource Initialize
    // will write.
    TextureLayout layout(d, *storage);
    for (UINT sub = 0; sub < layout.Count(); ++sub) {
      const D3D11_SUBRESOURCE_DATA& data = initial[sub];
      const SubresourceLayout& s = layout.At(sub);
      if (!data.pSysMem) return Refuse(call, "initial data without texels");
      if (s.rows > 1 && data.SysMemPitch < s.rowPitch) return Refuse(call, "initial data pitch below one row");
      if (s.depth > 1 && data.SysMemSlicePitch < s.depthPitch)
        return Refuse(call, "initial data slice pitch below one slice");
    }
  }
  return S_OK;
}

// Expects a description CheckTextureDesc has accepted: the storage format is dereferenced without
// a test for null.
HRESULT CreateTextureObject(const std::shared_ptr<DeviceCore>& core, const TextureDesc& desc,
                            const D3D11_SUBRESOURCE_DATA* initial, void** out) {
  const FormatInfo& storage = *StorageFormat(desc.format, desc.bindFlags & D3D11_BIND_DEPTH_STENCIL);
  Texture* texture = nullptr;
  // Two pointers to one object: Texture has the work to call, IUnknown the reference count to
  // release.
  IUnknown* object = nullptr;
  switch (desc.dimension) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
      auto* t = new Texture1DObject(core, desc, storage);
      texture = t, object = t;
      break;
    }
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D: {
      auto* t = new Texture3DObject(core, desc, storage);
      texture = t, object = t;
      break;
    }
    default: {
      auto* t = new Texture2DObject(core, desc, storage);
      texture = t, object = t;
      break;
    }
  }
  const HRESULT hr = texture->Initialize(initial);
  // A null out asks only whether creation would work: the texture is made, released again and
  // answered with S_FALSE. Otherwise the caller receives the reference the object was created
  // with.
  if (FAILED(hr) || !out) {
    object->Release();
    return FAILED(hr) ? hr : S_FALSE;
  }
  *out = texture->AsResource();
  return S_OK;
}

// Casts across from the COM interface to the Texture base; gives null for a null pointer and for
// resources that are not this layer's textures.
Texture* AsTexture(ID3D11Resource* resource) { return dynamic_cast<Texture*>(resource); }

}  // namespace kd3d11
