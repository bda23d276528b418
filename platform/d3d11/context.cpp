/*
 * Carries out the context's state, clear, map and update calls by translating them to OpenGL calls
 * that name their objects directly. Calls that reach OpenGL first pass m_core->Enter and stop when
 * it refuses. Bound targets live in m_targets and m_depthStencil as counted references, and
 * ApplyTargets mirrors them onto one framebuffer, which draws use and which clears of bound views
 * go through. Map hands out memory or an OpenGL mapping and marks the resource as mapped; Unmap
 * clears that mark and passes the data on.
 */
#include "platform/d3d11/context.h"

#include "platform/d3d11/buffer.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/trace.h"
#include "platform/d3d11/views.h"

namespace kd3d11 {
namespace {

template <class T>
void Replace(T*& slot, T* object) {
  // Swaps one counted reference for another; either side may be null. The new object gains its
  // reference before the old one loses its own, so an object kept alive only through the old one
  // survives the change.
  if (slot == object) return;
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

}  // namespace

Context::Context(std::shared_ptr<DeviceCore> core) : m_core(std::move(core)) {
  // When Enter refuses, the context still exists but has framebuffer 0 and no pipeline;
  // PrepareDraw checks for the missing pipeline before each draw.
  if (!m_core->Enter(nullptr)) return;
  m_outputFramebuffer = CreateGLFramebuffer();
  m_pipeline = std::make_unique<DrawPipeline>(m_core);
}

Context::~Context() {
  // The template argument is spelled out because T cannot be deduced from nullptr.
  for (auto& target : m_targets) Replace<RenderTargetView>(target, nullptr);
  Replace<DepthStencilView>(m_depthStencil, nullptr);
  m_core->Delete(GLKind::kFramebuffer, m_outputFramebuffer);
}

HRESULT Context::QueryInterface(REFIID riid, void** out) {
  // All three interfaces are answered with the same pointer; any other id hands null to Answer.
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11DeviceContext;
  return Answer(known ? static_cast<ID3D11DeviceContext*>(this) : nullptr, out);
}

void Context::ClearState() {
  if (!m_core->Enter("ClearState")) return;
  for (auto& target : m_targets) Replace<RenderTargetView>(target, nullptr);
  Replace<DepthStencilView>(m_depthStencil, nullptr);
  // The targets are already null here, so this empties each attachment of the output framebuffer.
  ApplyTargets();
  // Bindings and dirty bits are replaced together by a default-constructed state; the pipeline
  // object itself is kept.
  m_draw = DrawState();
}

void Context::Flush() {
  if (!m_core->Enter("Flush")) return;
  glFlush();
}

void Context::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                 ID3D11DepthStencilView* pDepthStencilView) {
  if (!m_core->Enter("OMSetRenderTargets")) return;
  // Too many views refuse the whole call, and the earlier targets stay bound.
  if (NumViews > kMaxRenderTargets) {
    Log("OMSetRenderTargets: %u views, at most %u", NumViews, kMaxRenderTargets);
    return;
  }
  // The full set of eight starts out null, so slots past NumViews are unbound, not left alone:
  // with A and B bound, a call with one view A leaves A and null. A null array unbinds all colour
  // targets.
  std::array<RenderTargetView*, kMaxRenderTargets> wanted{};
  for (UINT i = 0; i < NumViews && ppRenderTargetViews; ++i)
    wanted[i] = dynamic_cast<RenderTargetView*>(ppRenderTargetViews[i]);
  auto* depth = dynamic_cast<DepthStencilView*>(pDepthStencilView);
  // Setting what is already bound returns before the framebuffer is touched, which spares eight
  // attachment calls and a new draw buffer list.
  if (wanted == m_targets && depth == m_depthStencil) return;
  for (UINT i = 0; i < kMaxRenderTargets; ++i) Replace(m_targets[i], wanted[i]);
  Replace(m_depthStencil, depth);
  ApplyTargets();
}

// Rebuilds the whole output framebuffer from m_targets and m_depthStencil rather than only what
// changed, so callers must update those members first.
void Context::ApplyTargets() {
  GLenum drawBuffers[kMaxRenderTargets];
  for (UINT i = 0; i < kMaxRenderTargets; ++i) {
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
    if (m_targets[i]) {
      m_targets[i]->AttachTo(m_outputFramebuffer, attachment);
      drawBuffers[i] = attachment;
    } else {
      // Attaching texture 0 detaches whatever an earlier call left at this slot.
      glNamedFramebufferTexture(m_outputFramebuffer, attachment, 0, 0);
      // GL_NONE holds the place of an empty slot, so shader output i keeps going to target i. With
      // targets 0 and 2 bound the list begins attachment 0, none, attachment 2.
      drawBuffers[i] = GL_NONE;
    }
  }
  glNamedFramebufferDrawBuffers(m_outputFramebuffer, kMaxRenderTargets, drawBuffers);
  // Depth and stencil are both emptied before the new view attaches, so a former view's stencil
  // cannot linger beside a view that attaches depth alone.
  glNamedFramebufferTexture(m_outputFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  if (m_depthStencil) m_depthStencil->AttachTo(m_outputFramebuffer);
  m_core->State().DrawFramebuffer(m_outputFramebuffer);
  // Errors carry this name even when ClearState made the call.
  TakeGLError("OMSetRenderTargets");
}

void Context::OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                 ID3D11DepthStencilView** ppDepthStencilView) {
  Trace("OMGetRenderTargets");
  // Slots past the eighth are answered with null instead of being read from beyond m_targets.
  for (UINT i = 0; i < NumViews && ppRenderTargetViews; ++i)
    HandOut<ID3D11RenderTargetView>(i < kMaxRenderTargets ? m_targets[i] : nullptr, &ppRenderTargetViews[i]);
  if (ppDepthStencilView) HandOut<ID3D11DepthStencilView>(m_depthStencil, ppDepthStencilView);
}

void Context::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4]) {
  if (!m_core->Enter("ClearRenderTargetView")) return;
  auto* view = dynamic_cast<RenderTargetView*>(pRenderTargetView);
  if (!view || !ColorRGBA) return;
  // A view bound for drawing is cleared through the output framebuffer: a
  // clear and the draws after it then reach the target together, where
  // clearing through another framebuffer first finishes the clear alone.
  GLuint framebuffer = view->Framebuffer();
  // The view's own framebuffer has its target at draw buffer 0; in the output framebuffer the
  // index is the slot the view is bound to. A view bound twice is cleared through its lowest slot.
  GLint drawBuffer = 0;
  for (UINT i = 0; i < kMaxRenderTargets; ++i)
    if (m_targets[i] == view) {
      framebuffer = m_outputFramebuffer;
      drawBuffer = static_cast<GLint>(i);
      break;
    }
  // A clear is not limited by the scissor rectangle or the write mask.
  GLState& state = m_core->State();
  // glClearNamedFramebuffer calls obey the scissor test and colour mask, so both are opened first.
  // The mask is set for the one draw buffer being cleared. Going through GLState rather than raw
  // calls lets it know of the change.
  state.ScissorTest(false);
  state.ColorMask(static_cast<GLuint>(drawBuffer), true, true, true, true);
  if (framebuffer == m_outputFramebuffer) state.DrawFramebuffer(framebuffer);
  const GLenum transfer = view->Format().transferFormat;
  // OpenGL leaves a float clear of an integer target undefined, so integer formats take the iv or
  // uiv call, chosen by whether the transfer type is signed.
  if (transfer == GL_RGBA_INTEGER || transfer == GL_RGB_INTEGER || transfer == GL_RG_INTEGER ||
      transfer == GL_RED_INTEGER) {
    const bool isSigned = view->Format().transferType == GL_INT || view->Format().transferType == GL_SHORT ||
                          view->Format().transferType == GL_BYTE;
    if (isSigned) {
      // The conversion drops the fraction: a colour value of 3.7 clears to 3.
      const GLint v[4] = {static_cast<GLint>(ColorRGBA[0]), static_cast<GLint>(ColorRGBA[1]),
                          static_cast<GLint>(ColorRGBA[2]), static_cast<GLint>(ColorRGBA[3])};
      glClearNamedFramebufferiv(framebuffer, GL_COLOR, drawBuffer, v);
    } else {
      const GLuint v[4] = {static_cast<GLuint>(ColorRGBA[0]), static_cast<GLuint>(ColorRGBA[1]),
                           static_cast<GLuint>(ColorRGBA[2]), static_cast<GLuint>(ColorRGBA[3])};
      glClearNamedFramebufferuiv(framebuffer, GL_COLOR, drawBuffer, v);
    }
  } else {
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, drawBuffer, ColorRGBA);
  }
  TakeGLError("ClearRenderTargetView");
}

void Context::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags, FLOAT Depth,
                                    UINT8 Stencil) {
  if (!m_core->Enter("ClearDepthStencilView")) return;
  auto* view = dynamic_cast<DepthStencilView*>(pDepthStencilView);
  if (!view) return;
  const bool depth = ClearFlags & D3D11_CLEAR_DEPTH;
  // A stencil request on a view without stencil is dropped, and a depth request in the same call
  // still goes ahead.
  const bool stencil = (ClearFlags & D3D11_CLEAR_STENCIL) && view->HasStencil();
  // Depth is held to 0 to 1, so 1.5 clears to 1.
  const GLfloat value = Depth < 0.0f ? 0.0f : Depth > 1.0f ? 1.0f : Depth;
  const GLint stencilValue = Stencil;
  // There is a single depth-stencil binding, so one comparison decides whether the view is cleared
  // through the output framebuffer.
  const GLuint framebuffer = view == m_depthStencil ? m_outputFramebuffer : view->Framebuffer();
  GLState& state = m_core->State();
  state.ScissorTest(false);
  // Depth and stencil clears obey the write masks; with a mask left closed by an earlier draw the
  // clear would change nothing.
  state.DepthMask(true);
  state.StencilMask(0xFF);
  if (framebuffer == m_outputFramebuffer) state.DrawFramebuffer(framebuffer);
  // When both parts are asked for they go in one combined call; with neither, no clear is issued.
  if (depth && stencil)
    glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, value, stencilValue);
  else if (depth)
    glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &value);
  else if (stencil)
    glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &stencilValue);
  TakeGLError("ClearDepthStencilView");
}

HRESULT Context::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT,
                     D3D11_MAPPED_SUBRESOURCE* pMappedResource) {
  if (!m_core->Enter("Map")) return DXGI_ERROR_INVALID_CALL;
  if (!pMappedResource || !pResource) return E_INVALIDARG;
  *pMappedResource = {};
  // The result structure has just been zeroed, so failures from here on leave the caller a null
  // data pointer.
  if (FAILED(m_core->RemovedReason())) return m_core->RemovedReason();
  const bool reads = MapType == D3D11_MAP_READ || MapType == D3D11_MAP_READ_WRITE;
  const bool writes = MapType == D3D11_MAP_WRITE || MapType == D3D11_MAP_READ_WRITE;
  const bool dynamicWrite = MapType == D3D11_MAP_WRITE_DISCARD || MapType == D3D11_MAP_WRITE_NO_OVERWRITE;
  if (!reads && !writes && !dynamicWrite) return E_INVALIDARG;
  // Discard and no-overwrite maps need dynamic usage; plain reads and writes need staging usage
  // with the matching CPU access flags. A read-write map of a staging resource with only the read
  // flag is refused, and default usage never maps.
  auto allowed = [&](D3D11_USAGE usage, UINT cpu) {
    if (dynamicWrite) return usage == D3D11_USAGE_DYNAMIC;
    return usage == D3D11_USAGE_STAGING && (!reads || (cpu & D3D11_CPU_ACCESS_READ)) &&
           (!writes || (cpu & D3D11_CPU_ACCESS_WRITE));
  };
  if (Buffer* buffer = AsBuffer(pResource)) {
    const D3D11_BUFFER_DESC& d = buffer->Desc();
    // A buffer has the single subresource 0 and can be mapped once at a time.
    if (Subresource != 0 || !allowed(d.Usage, d.CPUAccessFlags) || buffer->Mapped()) {
      Log("Map: buffer refused (map type %d, usage %d)", static_cast<int>(MapType), static_cast<int>(d.Usage));
      return E_INVALIDARG;
    }
    void* data = buffer->Memory();
    if (buffer->MapsThroughGL()) {
      data = buffer->MapGL(MapType == D3D11_MAP_WRITE_DISCARD);
      if (!data) return E_OUTOFMEMORY;
    }
    // The mark is set only once there is a pointer to give, so a failed MapGL leaves the buffer
    // unmapped and the call can be repeated.
    buffer->Mapped() = true;
    *pMappedResource = {data, d.ByteWidth, d.ByteWidth};
    return S_OK;
  }
  Texture* texture = AsTexture(pResource);
  if (!texture) return E_INVALIDARG;
  const TextureDesc& d = texture->Desc();
  // No-overwrite is refused for textures, even dynamic ones; discard is accepted.
  const bool textureType = MapType != D3D11_MAP_WRITE_NO_OVERWRITE;
  // The range test comes first because the last test indexes MappedFlags with Subresource.
  if (Subresource >= texture->Layout().Count() || !textureType || !allowed(d.usage, d.cpuAccessFlags) ||
      texture->MappedFlags()[Subresource]) {
    Log("Map: texture refused (map type %d, usage %d)", static_cast<int>(MapType), static_cast<int>(d.usage));
    return E_INVALIDARG;
  }
  // The mark is kept per subresource, so two mip levels of one texture can be mapped at the same
  // time.
  texture->MappedFlags()[Subresource] = true;
  const SubresourceLayout& s = texture->Layout().At(Subresource);
  *pMappedResource = {texture->Memory(Subresource), s.rowPitch, s.depthPitch};
  return S_OK;
}

void Context::Unmap(ID3D11Resource* pResource, UINT Subresource) {
  if (!m_core->Enter("Unmap")) return;
  if (Buffer* buffer = AsBuffer(pResource)) {
    // An Unmap without a matching Map ends here, so nothing is uploaded or unmapped twice.
    if (Subresource != 0 || !buffer->Mapped()) return;
    buffer->Mapped() = false;
    if (buffer->MapsThroughGL())
      buffer->UnmapGL();
    else
      buffer->UploadMemory();
    return;
  }
  Texture* texture = AsTexture(pResource);
  if (!texture || Subresource >= texture->Layout().Count() || !texture->MappedFlags()[Subresource]) return;
  texture->MappedFlags()[Subresource] = false;
  // The map type is not remembered, so UploadMemory is called after read maps too.
  texture->UploadMemory(Subresource);
}

void Context::UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                                const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) {
  if (!m_core->Enter("UpdateSubresource")) return;
  if (!pSrcData) return;
  // The interface returns nothing and its callers expect no C++ exceptions, so they are stopped
  // here and logged.
  try {
    if (Buffer* buffer = AsBuffer(pDstResource)) {
      const D3D11_BUFFER_DESC& d = buffer->Desc();
      // Immutable and dynamic buffers are refused, and a constant buffer can only be updated
      // whole, without a box.
      if (DstSubresource != 0 || d.Usage == D3D11_USAGE_IMMUTABLE || d.Usage == D3D11_USAGE_DYNAMIC ||
          ((d.BindFlags & D3D11_BIND_CONSTANT_BUFFER) && pDstBox)) {
        Log("UpdateSubresource: buffer refused");
        return;
      }
      UINT offset = 0, size = d.ByteWidth;
      if (pDstBox) {
        // An empty or inverted box does nothing; this test also keeps the subtraction below from
        // wrapping. A box from 16 to 48 gives offset 16 and size 32. Only left and right count for
        // a buffer.
        if (pDstBox->left >= pDstBox->right) return;
        offset = pDstBox->left, size = pDstBox->right - pDstBox->left;
      }
      if (FAILED(buffer->Write(offset, size, pSrcData))) Log("UpdateSubresource: box outside the buffer");
      return;
    }
    Texture* texture = AsTexture(pDstResource);
    if (!texture) return;
    const TextureDesc& d = texture->Desc();
    if (d.usage == D3D11_USAGE_IMMUTABLE || d.usage == D3D11_USAGE_DYNAMIC ||
        (d.bindFlags & D3D11_BIND_DEPTH_STENCIL)) {
      Log("UpdateSubresource: texture refused");
      return;
    }
    texture->Write(DstSubresource, pDstBox, pSrcData, SrcRowPitch, SrcDepthPitch);
  } catch (...) {
    Log("UpdateSubresource: out of memory");
  }
}

void Context::GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) {
  if (!m_core->Enter("GenerateMips")) return;
  auto* view = dynamic_cast<ShaderResourceView*>(pShaderResourceView);
  if (!view) return;
  // The flag is checked on the texture behind the view, as it is given when the texture is made.
  if (!(view->Target().Desc().miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)) {
    Log("GenerateMips: the texture was not made with D3D11_RESOURCE_MISC_GENERATE_MIPS");
    return;
  }
  // The levels are filled from the base level of the texture object the view names.
  glGenerateTextureMipmap(view->Name());
  TakeGLError("GenerateMips");
}

}  // namespace kd3d11
