/*
 * Builds render-target, depth-stencil and shader-resource views over a texture. Each Create takes
 * the caller's description or derives one from the texture, settles the format, checks the mip and
 * layer range, and only then makes OpenGL objects. The two target views own a framebuffer with the
 * range attached; a shader-resource view owns a texture view when the texture itself will not do.
 * A view holds a reference on its texture from constructor to destructor, and a failed Create
 * undoes its work by releasing the half-made view.
 */
#include "platform/d3d11/views.h"

#include <algorithm>

#include "platform/d3d11/log.h"

namespace kd3d11 {
namespace {

// A layer range within the texture's layers (or, for 3D, the level's slices).
bool LayersFit(const TextureDesc& t, UINT mip, UINT first, UINT count, ViewRange& range) {
  // The slices of a 3D texture shrink with the level but never below one: depth 16 has 4 slices at
  // mip 2. An array keeps its layer count at every level.
  const UINT total = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? std::max(t.depth >> mip, 1u) : t.arraySize;
  // A count of -1 asks for all layers from first on: 6 layers from layer 2 give 4. A first beyond
  // the end gives 0, which the next line refuses.
  if (count == UINT(-1)) count = total > first ? total - first : 0;
  // first is compared with total before the subtraction, so total - first cannot wrap, and no sum
  // of first and count is formed that could overflow.
  if (count == 0 || first >= total || count > total - first) return false;
  range.firstLayer = first;
  range.layerCount = count;
  range.wholeLayers = first == 0 && count == total;
  return true;
}

// Attaches either one layer or everything. A whole range of several layers goes through
// glNamedFramebufferTexture, which makes a layered attachment; any other range on a layered target
// attaches firstLayer alone. Part of the layers, say 2 of 6, would thus lose all but its first, so
// the Create methods refuse such a range beforehand.
void AttachRange(GLuint framebuffer, GLenum attachment, const Texture& texture, const ViewRange& range) {
  const GLenum target = texture.Target();
  const bool layered = target != GL_TEXTURE_1D && target != GL_TEXTURE_2D && target != GL_TEXTURE_2D_MULTISAMPLE;
  const auto level = static_cast<GLint>(range.mostDetailedMip);
  if (layered && !(range.wholeLayers && range.layerCount > 1))
    glNamedFramebufferTextureLayer(framebuffer, attachment, texture.Name(), level,
                                   static_cast<GLint>(range.firstLayer));
  else
    glNamedFramebufferTexture(framebuffer, attachment, texture.Name(), level);
}

// The range a render-target view description names; false when it does
// not fit the texture.
bool RenderTargetRange(const D3D11_RENDER_TARGET_VIEW_DESC& d, const TextureDesc& t, ViewRange& r) {
  // Stores the mip before testing it, since the LayersFit call after the && reads it from r. That
  // order also means a 3D depth is shifted only by a level the texture has.
  auto mipOk = [&](UINT mip) {
    r.mostDetailedMip = mip;
    return mip < t.mipLevels;
  };
  switch (d.ViewDimension) {
    // A plain 1D or 2D view of an array texture is allowed and takes layer 0; wholeLayers is then
    // false, so AttachRange picks that single layer.
    case D3D11_RTV_DIMENSION_TEXTURE1D:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mipOk(d.Texture1D.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, 0, 1, r);
    case D3D11_RTV_DIMENSION_TEXTURE1DARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mipOk(d.Texture1DArray.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, d.Texture1DArray.FirstArraySlice, d.Texture1DArray.ArraySize, r);
    case D3D11_RTV_DIMENSION_TEXTURE2D:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count == 1 && mipOk(d.Texture2D.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, 0, 1, r);
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count == 1 &&
             mipOk(d.Texture2DArray.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, r);
    // Multisampled descriptions carry no mip, so level 0 is recorded explicitly.
    case D3D11_RTV_DIMENSION_TEXTURE2DMS:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count > 1 && mipOk(0) &&
             LayersFit(t, 0, 0, 1, r);
    case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count > 1 && mipOk(0) &&
             LayersFit(t, 0, d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize, r);
    // W slices play the part of layers here. With depth 8, mip 1 has 4 slices; FirstWSlice 1 with
    // WSize -1 gives 3 of them, which fits here but is refused later in Create as part of the
    // layers.
    case D3D11_RTV_DIMENSION_TEXTURE3D:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D && mipOk(d.Texture3D.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, d.Texture3D.FirstWSlice, d.Texture3D.WSize, r);
    default:
      return false;
  }
}

// Covers mip 0 with all layers or slices. The array member is filled even when the plain dimension
// is chosen: the range check then reads only a mip, which is 0, and supplies the single layer
// itself.
D3D11_RENDER_TARGET_VIEW_DESC DefaultRenderTargetDesc(const TextureDesc& t) {
  D3D11_RENDER_TARGET_VIEW_DESC d{};
  d.Format = t.format;
  if (t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE1DARRAY : D3D11_RTV_DIMENSION_TEXTURE1D;
    d.Texture1DArray = {0, 0, t.arraySize};
  } else if (t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
    d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
    // The full depth is right only because the mip is 0, where no slices have been halved away.
    d.Texture3D = {0, 0, t.depth};
  } else if (t.sample.Count > 1) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DMS;
    d.Texture2DMSArray = {0, t.arraySize};
  } else {
    d.ViewDimension = t.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY : D3D11_RTV_DIMENSION_TEXTURE2D;
    d.Texture2DArray = {0, 0, t.arraySize};
  }
  return d;
}

// Works like RenderTargetRange but has no 3D case, so a 3D texture can never get a depth-stencil
// view.
bool DepthStencilRange(const D3D11_DEPTH_STENCIL_VIEW_DESC& d, const TextureDesc& t, ViewRange& r) {
  auto mipOk = [&](UINT mip) {
    r.mostDetailedMip = mip;
    return mip < t.mipLevels;
  };
  switch (d.ViewDimension) {
    case D3D11_DSV_DIMENSION_TEXTURE1D:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mipOk(d.Texture1D.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, 0, 1, r);
    case D3D11_DSV_DIMENSION_TEXTURE1DARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D && mipOk(d.Texture1DArray.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, d.Texture1DArray.FirstArraySlice, d.Texture1DArray.ArraySize, r);
    case D3D11_DSV_DIMENSION_TEXTURE2D:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count == 1 && mipOk(d.Texture2D.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, 0, 1, r);
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count == 1 &&
             mipOk(d.Texture2DArray.MipSlice) &&
             LayersFit(t, r.mostDetailedMip, d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, r);
    case D3D11_DSV_DIMENSION_TEXTURE2DMS:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count > 1 && mipOk(0) &&
             LayersFit(t, 0, 0, 1, r);
    case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count > 1 && mipOk(0) &&
             LayersFit(t, 0, d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize, r);
    default:
      return false;
  }
}

// Has no branch for 3D: such a texture gets a 2D description, which DepthStencilRange then refuses
// because the dimensions differ.
D3D11_DEPTH_STENCIL_VIEW_DESC DefaultDepthStencilDesc(const TextureDesc& t) {
  D3D11_DEPTH_STENCIL_VIEW_DESC d{};
  d.Format = t.format;
  if (t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE1DARRAY : D3D11_DSV_DIMENSION_TEXTURE1D;
    d.Texture1DArray = {0, 0, t.arraySize};
  } else if (t.sample.Count > 1) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DMS;
    d.Texture2DMSArray = {0, t.arraySize};
  } else {
    d.ViewDimension = t.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY : D3D11_DSV_DIMENSION_TEXTURE2D;
    d.Texture2DArray = {0, 0, t.arraySize};
  }
  return d;
}

// Besides the range, picks the OpenGL target the view will be sampled as. The target is written
// before the checks, so it means something only when the result is true. Layers are checked at mip
// 0 because an array has the same number at every level.
bool ShaderResourceRange(const D3D11_SHADER_RESOURCE_VIEW_DESC& d, const TextureDesc& t, ViewRange& r, GLenum& target) {
  auto mips = [&](UINT most, UINT count) {
    // Rejecting a first level outside the chain keeps the subtractions below from wrapping. With
    // 10 levels, starting at 3 with a count of -1 gives the remaining 7.
    if (most >= t.mipLevels) return false;
    if (count == UINT(-1)) count = t.mipLevels - most;
    if (count == 0 || count > t.mipLevels - most) return false;
    r.mostDetailedMip = most;
    r.mipLevels = count;
    return true;
  };
  const bool is1D = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D;
  const bool is2D = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count == 1;
  const bool is2DMS = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.sample.Count > 1;
  const bool cube = t.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
  switch (d.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE1D:
      target = GL_TEXTURE_1D;
      return is1D && mips(d.Texture1D.MostDetailedMip, d.Texture1D.MipLevels) && LayersFit(t, 0, 0, 1, r);
    case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
      target = GL_TEXTURE_1D_ARRAY;
      return is1D && mips(d.Texture1DArray.MostDetailedMip, d.Texture1DArray.MipLevels) &&
             LayersFit(t, 0, d.Texture1DArray.FirstArraySlice, d.Texture1DArray.ArraySize, r);
    case D3D11_SRV_DIMENSION_TEXTURE2D:
      target = GL_TEXTURE_2D;
      return is2D && mips(d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels) && LayersFit(t, 0, 0, 1, r);
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
      target = GL_TEXTURE_2D_ARRAY;
      return is2D && mips(d.Texture2DArray.MostDetailedMip, d.Texture2DArray.MipLevels) &&
             LayersFit(t, 0, d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize, r);
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
      target = GL_TEXTURE_2D_MULTISAMPLE;
      return is2DMS && mips(0, 1) && LayersFit(t, 0, 0, 1, r);
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
      target = GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
      return is2DMS && mips(0, 1) &&
             LayersFit(t, 0, d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize, r);
    case D3D11_SRV_DIMENSION_TEXTURE3D:
      target = GL_TEXTURE_3D;
      // OpenGL takes a texture view of a 3D texture only with first layer 0 and one layer,
      // whatever the depth. wholeLayers is set by hand so that Create can still recognise a view
      // of the whole texture.
      r.firstLayer = 0, r.layerCount = 1, r.wholeLayers = true;
      return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D &&
             mips(d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels);
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
      target = GL_TEXTURE_CUBE_MAP;
      // Always the first six faces. In a texture of 12 layers this is a part, so wholeLayers is
      // false and Create makes a separate OpenGL view.
      return is2D && cube && mips(d.TextureCube.MostDetailedMip, d.TextureCube.MipLevels) && LayersFit(t, 0, 0, 6, r);
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
      target = GL_TEXTURE_CUBE_MAP_ARRAY;
      // The bound on NumCubes keeps the multiplication by 6 within 32 bits: 1 << 20 cubes make
      // 6291456 layers. First2DArrayFace already counts layers, so it is passed on unscaled.
      return is2D && cube && mips(d.TextureCubeArray.MostDetailedMip, d.TextureCubeArray.MipLevels) &&
             d.TextureCubeArray.NumCubes != UINT(-1) && d.TextureCubeArray.NumCubes <= (1u << 20) &&
             LayersFit(t, 0, d.TextureCubeArray.First2DArrayFace, d.TextureCubeArray.NumCubes * 6, r);
    default:
      return false;
  }
}

// Covers every level and layer. The multisample test comes before the cube test, and a cube
// texture gets a cube view: 6 layers make one cube, 12 make a cube array with NumCubes 2.
D3D11_SHADER_RESOURCE_VIEW_DESC DefaultShaderResourceDesc(const TextureDesc& t) {
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  d.Format = t.format;
  const bool cube = t.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE;
  if (t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
    d.Texture1DArray = {0, t.mipLevels, 0, t.arraySize};
  } else if (t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
    d.Texture3D = {0, t.mipLevels};
  } else if (t.sample.Count > 1) {
    d.ViewDimension = t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
    d.Texture2DMSArray = {0, t.arraySize};
  } else if (cube) {
    d.ViewDimension = t.arraySize > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
    d.TextureCubeArray = {0, t.mipLevels, 0, t.arraySize / 6};
  } else {
    d.ViewDimension = t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
    d.Texture2DArray = {0, t.mipLevels, 0, t.arraySize};
  }
  return d;
}

// A view format: the description's, or the resource's when it gives none.
const FormatInfo* ViewFormat(const char* call, DXGI_FORMAT resource, DXGI_FORMAT& view) {
  // view is the caller's own field, so the format filled in here is also the one kept in the
  // view's description. A null result has already been logged.
  if (view == DXGI_FORMAT_UNKNOWN) view = resource;
  const FormatInfo* f = FindFormat(view);
  if (!f || !ViewFormatCompatible(resource, view)) {
    Log("%s: format %d cannot view a resource of format %d", call, static_cast<int>(view), static_cast<int>(resource));
    return nullptr;
  }
  return f;
}

// A format counts as typeless only if it heads its family and some other format belongs to that
// family. A format alone in its family is therefore an ordinary one and can be viewed as it is.
bool TypelessFormat(DXGI_FORMAT format) {
  const FormatInfo* f = FindFormat(format);
  if (!f || f->family != format) return false;
  // A family's first member is its typeless format when others share it.
  for (int other = 1; other <= DXGI_FORMAT_B4G4R4A4_UNORM; ++other) {
    const FormatInfo* o = FindFormat(static_cast<DXGI_FORMAT>(other));
    if (o && other != format && o->family == format) return true;
  }
  return false;
}

}  // namespace

// --- render-target views ---

RenderTargetView::RenderTargetView(std::shared_ptr<DeviceCore> core, Texture* texture)
    : m_core(std::move(core)), m_texture(texture) {
  // Keeps the texture alive for as long as the view exists; the destructor gives this reference
  // back.
  m_texture->AsResource()->AddRef();
}

RenderTargetView::~RenderTargetView() {
  // The framebuffer goes first, while the texture attached to it is still held; the Release after
  // it may destroy the texture.
  m_core->Delete(GLKind::kFramebuffer, m_framebuffer);
  m_texture->AsResource()->Release();
}

// Checks everything before allocating, and writes out only on success, so a refused call leaves
// the caller's pointer as it was.
HRESULT RenderTargetView::Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                                 const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** out) {
  constexpr const char* kCall = "CreateRenderTargetView";
  Texture* texture = AsTexture(resource);
  if (!texture) return Refuse(kCall, "only textures of this device take render-target views");
  const TextureDesc& t = texture->Desc();
  if (!(t.bindFlags & D3D11_BIND_RENDER_TARGET)) return Refuse(kCall, "the texture is not bound as render target");
  D3D11_RENDER_TARGET_VIEW_DESC d = desc ? *desc : DefaultRenderTargetDesc(t);
  // Without a description there is nothing to say how typeless bits should be read, so the default
  // cannot serve here.
  if (!desc && TypelessFormat(t.format)) return Refuse(kCall, "a typeless texture needs a view format");
  const FormatInfo* format = ViewFormat(kCall, t.format, d.Format);
  // Catches a description that names a typeless format, or leaves it unknown on a typeless
  // texture, in which case ViewFormat has just filled in the typeless one.
  if (!format || TypelessFormat(d.Format)) return E_INVALIDARG;
  ViewRange range;
  if (!RenderTargetRange(d, t, range)) return Refuse(kCall, "the view does not fit the texture");
  // AttachRange can attach one layer or all of them. Of a texture with 6 layers, 1 or 6 pass here
  // and 2 to 5 do not.
  if (range.layerCount > 1 && !range.wholeLayers) return Refuse(kCall, "part of the layers cannot be a target");
  // A null out asks only whether the view would be valid; the answer comes before any object is
  // made.
  if (!out) return S_FALSE;
  auto* view = new RenderTargetView(core, texture);
  view->m_desc = d;
  view->m_format = format;
  // Must be set before AttachTo, which reads the range from the view.
  view->m_range = range;
  view->m_framebuffer = CreateGLFramebuffer();
  view->AttachTo(view->m_framebuffer, GL_COLOR_ATTACHMENT0);
  HRESULT hr = TakeGLError(kCall);
  // Completeness is asked only when the calls above raised no error. It catches a view that fits
  // the texture but whose format the driver cannot render to.
  if (SUCCEEDED(hr) &&
      glCheckNamedFramebufferStatus(view->m_framebuffer, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    hr = Refuse(kCall, "OpenGL cannot render to this view");
  if (FAILED(hr)) {
    // Dropping the only reference runs the destructor, which deletes the framebuffer and releases
    // the texture, so nothing else needs undoing.
    view->Release();
    return hr;
  }
  *out = view;
  return S_OK;
}

HRESULT RenderTargetView::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11View ||
                     riid == IID_ID3D11RenderTargetView;
  // The cast fixes which interface the untyped pointer refers to; the other identifiers accepted
  // are bases of that interface, so one pointer answers them all.
  return Answer(known ? static_cast<ID3D11RenderTargetView*>(this) : nullptr, out);
}

// Create passes the view's own framebuffer, but the same range can be attached to any other
// framebuffer, at the attachment the caller names.
void RenderTargetView::AttachTo(GLuint framebuffer, GLenum attachment) const {
  AttachRange(framebuffer, attachment, *m_texture, m_range);
}

// --- depth-stencil views ---

DepthStencilView::DepthStencilView(std::shared_ptr<DeviceCore> core, Texture* texture)
    : m_core(std::move(core)), m_texture(texture) {
  m_texture->AsResource()->AddRef();
}

DepthStencilView::~DepthStencilView() {
  // As with render targets, the framebuffer is deleted before the texture reference is given up.
  m_core->Delete(GLKind::kFramebuffer, m_framebuffer);
  m_texture->AsResource()->Release();
}

// Follows the steps of RenderTargetView::Create, with the same meaning of a null out, but also
// insists on a format with a depth part.
HRESULT DepthStencilView::Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                                 const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, ID3D11DepthStencilView** out) {
  constexpr const char* kCall = "CreateDepthStencilView";
  Texture* texture = AsTexture(resource);
  if (!texture) return Refuse(kCall, "only textures of this device take depth-stencil views");
  const TextureDesc& t = texture->Desc();
  if (!(t.bindFlags & D3D11_BIND_DEPTH_STENCIL)) return Refuse(kCall, "the texture is not bound as depth-stencil");
  D3D11_DEPTH_STENCIL_VIEW_DESC d = desc ? *desc : DefaultDepthStencilDesc(t);
  const FormatInfo* format = ViewFormat(kCall, t.format, d.Format);
  // Tested after ViewFormat has replaced an unknown format, so this one check covers given and
  // default descriptions alike. A typeless depth texture therefore needs a description with a
  // typed depth format.
  if (!format || format->depth == DepthKind::kNone || TypelessFormat(d.Format))
    return Refuse(kCall, "the view needs a depth format");
  ViewRange range;
  if (!DepthStencilRange(d, t, range)) return Refuse(kCall, "the view does not fit the texture");
  // The same limit as for render targets, since both attach through AttachRange.
  if (range.layerCount > 1 && !range.wholeLayers) return Refuse(kCall, "part of the layers cannot be a target");
  if (!out) return S_FALSE;
  auto* view = new DepthStencilView(core, texture);
  view->m_desc = d;
  view->m_format = format;
  // AttachTo works from the view's fields, so they are filled in before it is called.
  view->m_range = range;
  view->m_framebuffer = CreateGLFramebuffer();
  view->AttachTo(view->m_framebuffer);
  HRESULT hr = TakeGLError(kCall);
  if (SUCCEEDED(hr) &&
      glCheckNamedFramebufferStatus(view->m_framebuffer, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    hr = Refuse(kCall, "OpenGL cannot render to this view");
  if (FAILED(hr)) {
    view->Release();
    return hr;
  }
  *out = view;
  return S_OK;
}

HRESULT DepthStencilView::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11View ||
                     riid == IID_ID3D11DepthStencilView;
  return Answer(known ? static_cast<ID3D11DepthStencilView*>(this) : nullptr, out);
}

// Unlike a render target, the view chooses the attachment itself, so callers pass only the
// framebuffer.
void DepthStencilView::AttachTo(GLuint framebuffer) const {
  AttachRange(framebuffer, AttachmentPoint(), *m_texture, m_range);
}

// --- shader-resource views ---

ShaderResourceView::ShaderResourceView(std::shared_ptr<DeviceCore> core, Texture* texture)
    : m_core(std::move(core)), m_texture(texture) {
  m_texture->AsResource()->AddRef();
}

ShaderResourceView::~ShaderResourceView() {
  // Deletes only the view's own OpenGL name; the texture's name belongs to the texture, whose
  // reference is released next.
  m_core->Delete(GLKind::kTexture, m_view);
  m_texture->AsResource()->Release();
}

// Validates like the other two Create methods, but part of the layers is allowed, because an
// OpenGL texture view can start at any layer the range names.
HRESULT ShaderResourceView::Create(const std::shared_ptr<DeviceCore>& core, ID3D11Resource* resource,
                                   const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** out) {
  constexpr const char* kCall = "CreateShaderResourceView";
  Texture* texture = AsTexture(resource);
  if (!texture) return Refuse(kCall, "only textures of this device take shader-resource views");
  const TextureDesc& t = texture->Desc();
  if (!(t.bindFlags & D3D11_BIND_SHADER_RESOURCE)) return Refuse(kCall, "the texture is not bound as shader input");
  D3D11_SHADER_RESOURCE_VIEW_DESC d = desc ? *desc : DefaultShaderResourceDesc(t);
  // R24G8_TYPELESS is the one typeless format that may be viewed without a description.
  if (!desc && TypelessFormat(t.format) && t.format != DXGI_FORMAT_R24G8_TYPELESS)
    return Refuse(kCall, "a typeless texture needs a view format");
  const FormatInfo* format = ViewFormat(kCall, t.format, d.Format);
  if (!format) return E_INVALIDARG;
  ViewRange range;
  GLenum target = 0;
  if (!ShaderResourceRange(d, t, range, target)) return Refuse(kCall, "the view does not fit the texture");
  if (!out) return S_FALSE;
  auto* view = new ShaderResourceView(core, texture);
  view->m_desc = d;
  view->m_range = range;
  view->m_target = target;
  const FormatInfo& storage = texture->Storage();
  // The target counts as well as the range: a cube texture read as a 2D array of its 6 faces
  // covers everything, yet needs an OpenGL view because its target differs.
  const bool whole =
      range.mostDetailedMip == 0 && range.mipLevels == t.mipLevels && range.wholeLayers && target == texture->Target();
  // Compares the view's format with the one the texture is stored in, by internal format and the
  // first and last swizzle entries.
  const bool sameLook = format->internalFormat == storage.internalFormat && format->swizzle[0] == storage.swizzle[0] &&
                        format->swizzle[3] == storage.swizzle[3];
  HRESULT hr = S_OK;
  // When range, target and look all agree, no OpenGL view is made and hr stays S_OK.
  if (!whole || !sameLook) {
    // glTextureView needs a name that has been generated but never given a target, so the name
    // must not come from glCreateTextures.
    view->m_view = GenGLTexture();
    // OpenGL lets a depth texture be viewed only in its own internal format, so depth views keep
    // the storage format whatever the description says; colour views may reinterpret the texels.
    GLenum internal = format->depth != DepthKind::kNone ? storage.internalFormat : format->internalFormat;
    // Levels and layers are renumbered in the view: its level 0 is mostDetailedMip and its layer 0
    // is firstLayer. The source must have immutable storage.
    glTextureView(view->m_view, target, texture->Name(), internal, range.mostDetailedMip, range.mipLevels,
                  range.firstLayer, range.layerCount);
    // A first entry of 0 leaves the view's swizzle at its default. Swizzle is state of each
    // texture object, so setting it on the view does not change how the texture itself reads.
    if (format->swizzle[0] && t.sample.Count == 1) {
      const GLint swizzle[4] = {static_cast<GLint>(format->swizzle[0]), static_cast<GLint>(format->swizzle[1]),
                                static_cast<GLint>(format->swizzle[2]), static_cast<GLint>(format->swizzle[3])};
      glTextureParameteriv(view->m_view, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    hr = TakeGLError(kCall);
  }
  if (FAILED(hr)) {
    // Runs the destructor, which gives back both the OpenGL view and the texture reference.
    view->Release();
    return hr;
  }
  *out = view;
  return S_OK;
}

HRESULT ShaderResourceView::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11View ||
                     riid == IID_ID3D11ShaderResourceView;
  return Answer(known ? static_cast<ID3D11ShaderResourceView*>(this) : nullptr, out);
}

}  // namespace kd3d11
