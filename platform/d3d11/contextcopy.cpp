// Whole-resource copies and multisample resolves of the immediate context.
#include <cstring>

#include "platform/d3d11/buffer.h"
#include "platform/d3d11/context.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/texture.h"

namespace kd3d11 {
namespace {

// Where a subresource sits for glCopyImageSubData: y for 1D arrays, z else.
void LayerOrigin(const Texture& t, UINT layer, GLint& y, GLint& z) {
  // Layer 3 of a 1D array gives y 3 and z 0; layer 3 of a 2D array gives y 0 and z 3. A 3D texture
  // starts at z 0 because its slices are copied together as depth.
  y = 0, z = 0;
  if (t.Target() == GL_TEXTURE_1D_ARRAY)
    y = static_cast<GLint>(layer);
  else if (t.Target() != GL_TEXTURE_1D && t.Target() != GL_TEXTURE_2D && t.Target() != GL_TEXTURE_3D &&
           t.Target() != GL_TEXTURE_2D_MULTISAMPLE)
    z = static_cast<GLint>(layer);
}

// Copies subresource by subresource, choosing the route by whether each side lives in memory only.
// Both textures must already have passed SameShape, since one index and one layout serve both. The
// first failure ends the loop, with earlier subresources already copied.
HRESULT CopyTextures(Texture& dst, Texture& src) {
  const TextureLayout& layout = dst.Layout();
  for (UINT sub = 0; sub < layout.Count(); ++sub) {
    const SubresourceLayout& s = layout.At(sub);
    HRESULT hr = S_OK;
    if (src.InMemoryOnly() && dst.InMemoryOnly()) {
      // The size comes from the destination's layout alone, which holds for the source because
      // shape and format family match.
      std::memcpy(dst.Memory(sub), src.Memory(sub), s.size);
    } else if (dst.InMemoryOnly()) {
      hr = src.ReadFromGL(sub, dst.Memory(sub));
    } else if (src.InMemoryOnly()) {
      // The null box stands for the whole subresource, and the pitches describe the source memory,
      // laid out like the destination's.
      hr = dst.Write(sub, nullptr, src.Memory(sub), s.rowPitch, s.depthPitch);
    } else {
      GLint sy, sz, dy, dz;
      LayerOrigin(src, src.LayerOf(sub), sy, sz);
      LayerOrigin(dst, dst.LayerOf(sub), dy, dz);
      const bool layered1D = src.Target() == GL_TEXTURE_1D_ARRAY;
      const auto mip = static_cast<GLint>(src.MipOf(sub));
      // In a 1D array y selects the layer, so the height must be 1 to copy just that layer.
      const GLsizei height = layered1D ? 1 : static_cast<GLsizei>(s.height);
      // A 3D texture's mip level is one subresource, so all its slices go in one call; elsewhere
      // each layer has its own pass through the loop.
      const GLsizei depth = src.Target() == GL_TEXTURE_3D ? static_cast<GLsizei>(s.depth) : 1;
      glCopyImageSubData(src.Name(), src.Target(), mip, 0, sy, sz, dst.Name(), dst.Target(), mip, 0, dy, dz,
                         static_cast<GLsizei>(s.width), height, depth);
      hr = TakeGLError("CopyResource");
      // The copy changed only the OpenGL texture, so a destination that also keeps a memory image
      // reads it back, or the image would hold the old texels.
      if (SUCCEEDED(hr) && dst.HasMemoryImage()) hr = dst.ReadFromGL(sub, dst.Memory(sub));
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Compares all that decides the number and size of subresources, plus the sample count. Sample
// quality is not compared, and format is left to SameFamily.
bool SameShape(const TextureDesc& a, const TextureDesc& b) {
  return a.dimension == b.dimension && a.width == b.width && a.height == b.height && a.depth == b.depth &&
         a.mipLevels == b.mipLevels && a.arraySize == b.arraySize && a.sample.Count == b.sample.Count;
}

// Equal formats pass even if FindFormat does not know them; different ones pass only when both are
// known and share a family.
bool SameFamily(DXGI_FORMAT a, DXGI_FORMAT b) {
  const FormatInfo* fa = FindFormat(a);
  const FormatInfo* fb = FindFormat(b);
  return a == b || (fa && fb && fa->family == fb->family);
}

}  // namespace

void Context::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) {
  if (!m_core->Enter("CopyResource")) return;
  // Copying a resource onto itself is a silent no-op.
  if (!pDstResource || !pSrcResource || pDstResource == pSrcResource) return;
  try {
    Buffer* dstBuffer = AsBuffer(pDstResource);
    Buffer* srcBuffer = AsBuffer(pSrcResource);
    // A buffer paired with a texture does not enter this branch and meets the null checks of the
    // texture path.
    if (dstBuffer && srcBuffer) {
      const UINT size = dstBuffer->Desc().ByteWidth;
      if (size != srcBuffer->Desc().ByteWidth || dstBuffer->Desc().Usage == D3D11_USAGE_IMMUTABLE) {
        Log("CopyResource: buffers differ in size, or the destination is immutable");
        return;
      }
      // A source held only in memory goes through Write, whichever kind the destination is; the
      // other two branches can therefore rely on the source having an OpenGL buffer.
      if (srcBuffer->InMemoryOnly()) {
        dstBuffer->Write(0, size, srcBuffer->Memory());
      } else if (dstBuffer->InMemoryOnly()) {
        glGetNamedBufferSubData(srcBuffer->Name(), 0, size, dstBuffer->Memory());
      } else {
        glCopyNamedBufferSubData(srcBuffer->Name(), dstBuffer->Name(), 0, 0, size);
        // As with textures, a memory image is refreshed from the buffer that was just changed.
        if (dstBuffer->HasMemoryImage()) glGetNamedBufferSubData(dstBuffer->Name(), 0, size, dstBuffer->Memory());
      }
      TakeGLError("CopyResource");
      return;
    }
    Texture* dst = AsTexture(pDstResource);
    Texture* src = AsTexture(pSrcResource);
    if (!dst || !src || !SameShape(dst->Desc(), src->Desc()) || !SameFamily(dst->Desc().format, src->Desc().format) ||
        dst->Desc().usage == D3D11_USAGE_IMMUTABLE) {
      Log("CopyResource: the resources differ in kind, shape or format, or the destination is immutable");
      return;
    }
    CopyTextures(*dst, *src);
  } catch (...) {
    Log("CopyResource: out of memory");
  }
}

void Context::ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, ID3D11Resource* pSrcResource,
                                 UINT SrcSubresource, DXGI_FORMAT Format) {
  if (!m_core->Enter("ResolveSubresource")) return;
  Texture* dst = AsTexture(pDstResource);
  Texture* src = AsTexture(pSrcResource);
  // The destination needs an OpenGL texture to be blitted into. The index tests guard the layout
  // lookups that follow, and both textures must be of the family of Format.
  if (!dst || !src || dst->InMemoryOnly() || src->Desc().sample.Count < 2 || dst->Desc().sample.Count != 1 ||
      DstSubresource >= dst->Layout().Count() || SrcSubresource >= src->Layout().Count() ||
      !SameFamily(dst->Desc().format, Format) || !SameFamily(src->Desc().format, Format)) {
    Log("ResolveSubresource: needs a multisampled source and a single-sampled destination of the format");
    return;
  }
  const SubresourceLayout& d = dst->Layout().At(DstSubresource);
  const SubresourceLayout& s = src->Layout().At(SrcSubresource);
  // The sizes compared are those of the chosen mip levels, not of the whole textures; a
  // multisample blit cannot scale.
  if (d.width != s.width || d.height != s.height) {
    Log("ResolveSubresource: sizes differ");
    return;
  }
  // The core's read and draw framebuffers serve here, so the context's output framebuffer keeps
  // its attachments.
  const GLuint read = m_core->ReadFramebuffer();
  const GLuint draw = m_core->DrawFramebuffer();
  auto attach = [](GLuint framebuffer, const Texture& t, UINT sub) {
    const auto mip = static_cast<GLint>(t.MipOf(sub));
    // Plain 2D textures have no layer to choose. For arrays the layer call is needed, as attaching
    // the whole texture would make a layered framebuffer.
    if (t.Target() == GL_TEXTURE_2D || t.Target() == GL_TEXTURE_2D_MULTISAMPLE)
      glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, t.Name(), mip);
    else
      glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, t.Name(), mip,
                                     static_cast<GLint>(t.LayerOf(sub)));
  };
  attach(read, *src, SrcSubresource);
  attach(draw, *dst, DstSubresource);
  glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
  glNamedFramebufferDrawBuffer(draw, GL_COLOR_ATTACHMENT0);
  // A blit is cut by the scissor rectangle, so the test is turned off to resolve the full area.
  m_core->State().ScissorTest(false);
  const auto w = static_cast<GLint>(s.width), h = static_cast<GLint>(s.height);
  glBlitNamedFramebuffer(read, draw, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Detached again because OpenGL keeps a deleted texture's storage alive while a framebuffer that
  // is not bound still refers to it.
  glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
  glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, 0, 0);
  // The memory image is read back only after a blit without error.
  if (SUCCEEDED(TakeGLError("ResolveSubresource")) && dst->HasMemoryImage())
    dst->ReadFromGL(DstSubresource, dst->Memory(DstSubresource));
}

}  // namespace kd3d11
