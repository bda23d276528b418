// Textures from decoded images and DDS files: creation, new texels, freeing,
// the sampler each takes from the cache, and the depth buffers render
// targets share.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/ddstexture.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/imagetexels.h"
#include "gk/gimage.h"

namespace rastermill {
namespace {

// Builds GPU textures from images, rewrites their texels and frees them. CreateTexture passes to
// MakeTexture, which picks usage and levels, reduces the image to the resolution setting, creates
// the texture and its views, attaches a sampler and lists the record; DDS images take a separate
// way that ends in the same two steps. The handle given out is the record's address, and
// ListedTexture checks it against m_textureSet before use, so the set and m_textures must change
// together. Freeing first takes the texture off the stages and the render target, then destroys
// the record.
constexpr const char* kTexManageSource = "texmanage";
constexpr int kTextureLine = 594;
constexpr int kDepthLine = 735;
constexpr int kUpdateLine = 1012;

uint32_t Half(uint32_t v) { return v > 1 ? v / 2 : 1; }
// Bits 1 to 4 of the flags: 11 (binary 1011) gives 5, and 15 is the most that fits.
uint32_t StoredLevels(const GImage* image) { return (image->flags >> 1) & 15; }
bool BumpFormat(int32_t id) { return id >= GIMAGE_BUMPU8V8 && id <= GIMAGE_BUMPU8V8L8; }

// Bytes of one texel of the image as stored.
uint32_t ImageBytesPerPixel(const GImage* image) {
  if (image->format == 22) return 12;  // three floats: no power of two
  return 1u << std::clamp(image->shift, 0, 4);
}

// The reduction the texture-resolution setting asks of an image of this
// quality; at most 31 halvings.
int32_t Reduction(int32_t resolution, int32_t quality) {
  // Widened to 64 bits so the subtraction cannot overflow. Resolution 2 against quality 0 gives 2
  // halvings; a quality at or above the resolution gives 0. The upper limit keeps the shift in
  // CreateDdsTexture below 32.
  const int64_t n = int64_t{resolution} - quality;
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, 31));
}

}  // namespace

TextureRecord* CDirectX::ListedTexture(GKGLTexture* texture) const {
  // The cast only renames the pointer; nothing is read through it until the set knows the address.
  auto* record = reinterpret_cast<TextureRecord*>(texture);
  return record && m_textureSet.count(record) ? record : nullptr;
}

void CDirectX::AttachSampler(TextureRecord& record) {
  const uint32_t flags = record.flags;
  record.addressU = AddressMode(flags, 31);
  record.addressV = AddressMode(flags, 30);
  record.addressW = AddressMode(flags, 29);
  record.filter = SelectFilter(FilterModeOf(flags), m_settings.mipmapFiltering, m_settings.textureFiltering);
  const UINT anisotropy = MaxAnisotropyFor(flags, m_settings.textureFiltering, m_featureLevel);
  if (ID3D11SamplerState* sampler =
          m_samplers.Get(m_d3dDevice.Get(), flags & kSamplerKeyMask, record.filter, anisotropy)) {
    // The record's holder releases what it holds, so it needs a reference besides the one the
    // cache uses.
    sampler->AddRef();
    *record.sampler.Out() = sampler;
  }
}

GKGLTexture* CDirectX::ListTexture(std::unique_ptr<TextureRecord> record) {
  TextureRecord* listed = record.get();
  m_textures.push_back(std::move(record));
  m_textureSet.insert(listed);
  return reinterpret_cast<GKGLTexture*>(listed);
}

void CDirectX::UnlistTexture(TextureRecord* record) {
  m_textureSet.erase(record);
  const auto found = std::find_if(m_textures.begin(), m_textures.end(),
                                  [record](const std::unique_ptr<TextureRecord>& r) { return r.get() == record; });
  // This destroys the record, so callers must be done with it.
  if (found != m_textures.end()) m_textures.erase(found);
}

void CDirectX::RemoveFromStages(ID3D11ShaderResourceView* view) {
  if (!view) return;
  ID3D11ShaderResourceView* const none = nullptr;
  for (int stage = 0; stage < kTextureStages; ++stage) {
    // The loop goes on after a hit because one view may sit in several stages.
    if (m_stageViews[stage] != view) continue;
    m_stageViews[stage] = nullptr;
    if (m_context && m_ready) m_context->PSSetShaderResources(static_cast<UINT>(stage), 1, &none);
  }
}

HRESULT CDirectX::EnsureDepthBuffer(const D3D11_TEXTURE2D_DESC& target) {
  const DXGI_FORMAT format = m_depthFormat;
  if (format == DXGI_FORMAT_UNKNOWN || !m_d3dDevice) return E_FAIL;
  // Two single-sampled 512 by 512 targets share one buffer; a 4-sample target of that size needs
  // its own, since size, format and samples must all agree.
  for (const DepthBufferRecord& d : m_depthBuffers)
    if (d.desc.Width == target.Width && d.desc.Height == target.Height && d.desc.Format == format &&
        d.desc.SampleDesc.Count == target.SampleDesc.Count && d.desc.SampleDesc.Quality == target.SampleDesc.Quality)
      return S_OK;
  DepthBufferRecord record;
  record.desc = D3D11_TEXTURE2D_DESC{target.Width,
                                     target.Height,
                                     1,
                                     1,
                                     format,
                                     target.SampleDesc,
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_DEPTH_STENCIL,
                                     0,
                                     0};
  HRESULT hr = m_d3dDevice->CreateTexture2D(&record.desc, nullptr, record.texture.Out());
  if (FAILED(hr)) return hr;
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = format;
  // The view's dimension has to match the texture's sample count or the device refuses it.
  if (target.SampleDesc.Count > 1) {
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
  } else {
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
  }
  hr = m_d3dDevice->CreateDepthStencilView(record.texture.Get(), &view, record.view.Out());
  if (FAILED(hr)) return hr;
  m_depthBuffers.push_back(std::move(record));
  return S_OK;
}

GKGLTexture* CDirectX::CreateDdsTexture(GImage* image, uint32_t flags) {
  uint32_t maxSize = 0;
  const int32_t n = Reduction(m_settings.textureResolution, image->quality);
  // A 1024 side with 2 halvings is limited to 256, a 128 side with 3 to 64 rather than 16. Images
  // with fewer than two stored levels keep a limit of 0.
  if (!(flags & kLoadFullResolution) && n > 0 && StoredLevels(image) >= 2) {
    const uint32_t side = static_cast<uint32_t>(std::max(image->width, image->height));
    maxSize = std::max<uint32_t>(side >> n, 64);
  }
  DdsFile file;
  // A negative count is refused before the cast would make it huge.
  if (image->count < 0 || !SplitDdsFile(image->ptr, static_cast<size_t>(image->count), file)) return nullptr;
  auto record = std::make_unique<TextureRecord>();
  if (FAILED(LoadDdsTexture(m_d3dDevice.Get(), file, maxSize, record->texture, record->view, record->desc)))
    return nullptr;
  record->formatId = GIMAGE_DDS;
  record->flags = flags;
  record->gtxValue = image->gtxValue;
  record->mipLevels = record->desc.MipLevels;
  AttachSampler(*record);
  return ListTexture(std::move(record));
}

GKGLTexture* CDirectX::CreateTexture(GImage* image, int32_t loadFlags) {
  // The buffers and vectors in MakeTexture throw when memory runs out; their holders free what was
  // made and the caller gets null.
  try {
    return MakeTexture(image, static_cast<uint32_t>(loadFlags));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

GKGLTexture* CDirectX::MakeTexture(GImage* image, uint32_t flags) {
  if (!image || !m_d3dDevice) return nullptr;
  const int32_t id = image->format;
  if (id == GIMAGE_DDS) return CreateDdsTexture(image, flags);
  if (id == GIMAGE_PVR || id == GIMAGE_KTX || id == GIMAGE_ASTC || (flags & kLoadRefused)) return nullptr;
  const bool frameSize = flags & kLoadFrameSize;
  const bool typeless = flags & kLoadTypeless;
  const DXGI_FORMAT format = frameSize ? m_swapDesc.BufferDesc.Format : ImageFormatToDxgi(id, typeless);
  if (format == DXGI_FORMAT_UNKNOWN) return nullptr;
  // A side beyond any texture is refused before a chain is allocated for it.
  if (!frameSize &&
      (image->width <= 0 || image->height <= 0 || image->width > kMaxImageSide || image->height > kMaxImageSide)) {
    LogHResult(E_INVALIDARG, kTextureLine, kTexManageSource);
    return nullptr;
  }

  uint32_t bpp = ImageBytesPerPixel(image);
  // Starts as an immutable shader resource, which takes its texels at creation; the flags below
  // switch the usage where the texture is written later.
  D3D11_TEXTURE2D_DESC desc{static_cast<UINT>(image->width), static_cast<UINT>(image->height), 1, 1, format, {1, 0},
                            D3D11_USAGE_IMMUTABLE,           D3D11_BIND_SHADER_RESOURCE,       0, 0};
  if (flags & kLoadRenderTarget) {
    // The device writes to a render target, which an immutable texture does not allow.
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    if (flags & kLoadMultisampled) desc.SampleDesc.Count = 4;
  }
  if (frameSize) {
    desc.Usage = D3D11_USAGE_DEFAULT;
    // The back buffer as it stands, which the frame copy takes.
    desc.Width = static_cast<UINT>(m_renderTarget ? m_renderTarget->desc.Width : m_backBufferWidth);
    desc.Height = static_cast<UINT>(m_renderTarget ? m_renderTarget->desc.Height : m_backBufferHeight);
    if (m_renderTarget) desc.Format = m_renderTarget->desc.Format;
  }

  // A frame-size texture is made empty: the image's texels are of another
  // size than the frame's, and the frame copy fills it.
  const auto* pixels = frameSize ? nullptr : static_cast<const uint8_t*>(image->ptr);
  std::unique_ptr<uint8_t[]> owned;  // a chain or a reduced level made here
  uint32_t levels = 1;               // 0: the full chain, generated on the device
  if (flags & kLoadDynamic) {
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  } else if (flags & kLoadRenderTarget) {
    if (!(flags & kLoadMultisampled) && (flags & kLoadMipmapped)) {
      levels = 0;
      desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    }
  } else if ((desc.Width < 32 && desc.Height < 32) || !(flags & kLoadMipmapped) || id == GIMAGE_BUMPU8V8) {
    // A 16 by 16 image stays single, while 16 by 256 may have a chain since only one side is under
    // 32. Height maps stay single because the normal map made below has one level.
    levels = 1;
  } else if (StoredLevels(image) > 1) {
    levels = StoredLevels(image);
  } else if (pixels) {
    // The base level goes first and the smaller ones follow without gaps, the layout the upload
    // loop below walks. At 64 by 32 and 4 bytes a texel the second level starts at 8192.
    const size_t bytes = MipChainBytes(bpp, desc.Width, desc.Height, &levels);
    owned.reset(new uint8_t[bytes]);
    std::memcpy(owned.get(), pixels, size_t{desc.Width} * desc.Height * bpp);
    BuildMipChain(levels, bpp, desc.Width, desc.Height, owned.get());
    pixels = owned.get();
  }

  bool skippedLevels = false;
  const bool small = desc.Width <= 64 && desc.Height <= 64;
  const int32_t n = Reduction(m_settings.textureResolution, image->quality);
  if (!small && !(flags & kLoadFullResolution) && !BumpFormat(id) && n > 0) {
    const auto un = static_cast<uint32_t>(n);
    // Stored levels are skipped as long as one is left: 256 by 256 at 4 bytes with 9 levels and
    // one halving moves 262144 bytes on, to 128 by 128 with 8 levels. A level count of 0 fails
    // this test and takes the other branch.
    if (levels > un) {
      for (uint32_t k = 0; k < un; ++k) {
        if (pixels) pixels += size_t{desc.Width} * desc.Height * bpp;
        desc.Width = Half(desc.Width), desc.Height = Half(desc.Height);
      }
      levels -= un;
      skippedLevels = true;
    } else {
      // Also a chain the device would generate: one level, halved here.
      std::unique_ptr<uint8_t[]> level;
      if (pixels) {
        // HalveImage works in place, so it gets a copy and the image's own texels stay whole.
        level.reset(new uint8_t[size_t{desc.Width} * desc.Height * bpp]);
        std::memcpy(level.get(), pixels, size_t{desc.Width} * desc.Height * bpp);
      }
      for (uint32_t k = 0; k < un; ++k) {
        if (level) HalveImage(bpp, desc.Width, desc.Height, level.get());
        desc.Width = Half(desc.Width), desc.Height = Half(desc.Height);
      }
      levels = 1;
      // Replaced only after the copy, because pixels may point into the old buffer.
      owned = std::move(level);
      pixels = owned.get();
    }
  }

  if (id == GIMAGE_BUMPU8V8 && pixels) {
    std::unique_ptr<uint8_t[]> normals(new uint8_t[size_t{desc.Width} * desc.Height * 2]);
    // Reads the heights before owned is replaced, since they may lie in it. The result has 2 bytes
    // a texel, so bpp changes with it for the row pitch.
    HeightToNormalMap(pixels, desc.Width, desc.Height, normals.get(), desc.Width * 2);
    owned = std::move(normals);
    pixels = owned.get();
    bpp = 2;
    levels = 1;
  }
  desc.MipLevels = levels;

  // Multisampled textures and generated chains are made empty.
  std::vector<D3D11_SUBRESOURCE_DATA> initial;
  // Kept because the loop moves pixels forward; a generated chain uploads from here.
  const uint8_t* level0 = pixels;
  if (pixels && levels > 0 && desc.SampleDesc.Count == 1) {
    uint32_t w = desc.Width, h = desc.Height;
    for (uint32_t k = 0; k < levels; ++k) {
      // Row pitch follows the level: 512 bytes at 128 wide and 4 bytes a texel, then 256.
      initial.push_back({pixels, w * bpp, 0});
      pixels += size_t{w} * h * bpp;
      w = Half(w), h = Half(h);
    }
  }
  auto record = std::make_unique<TextureRecord>();
  ComRef<ID3D11Texture2D> texture;
  HRESULT hr = m_d3dDevice->CreateTexture2D(&desc, initial.empty() ? nullptr : initial.data(), texture.Out());
  if (SUCCEEDED(hr) && desc.SampleDesc.Count > 1) {
    // The shader view goes on this single-sampled twin, because the view below is of the plain 2D
    // kind, which a multisampled texture does not accept.
    D3D11_TEXTURE2D_DESC single = desc;
    single.SampleDesc = {1, 0};
    single.BindFlags &= ~static_cast<UINT>(D3D11_BIND_RENDER_TARGET);
    hr = m_d3dDevice->CreateTexture2D(&single, nullptr, record->singleSample.Out());
  }
  if (FAILED(hr)) {
    LogHResult(hr, kTextureLine, kTexManageSource);
    return nullptr;
  }
  // The descriptor asked for 0 levels; the record needs the number the device made.
  if (levels == 0) texture->GetDesc(&desc);  // the chain's length

  // A typeless texture cannot be sampled through its own format, so the views take the typed one
  // for the same image id.
  const DXGI_FORMAT viewFormat = typeless ? ImageFormatToDxgi(id, false) : desc.Format;
  const bool target = desc.BindFlags & D3D11_BIND_RENDER_TARGET;
  const bool generated = desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS;
  if (target && !generated) {
    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = viewFormat;
    rtv.ViewDimension = desc.SampleDesc.Count > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    hr = m_d3dDevice->CreateRenderTargetView(texture.Get(), &rtv, record->targetView.Out());
  }
  if (SUCCEEDED(hr)) {
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = viewFormat;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D.MostDetailedMip = 0;
    // The value ~0u means every level from the first on; single-level targets and multisampled
    // textures show one.
    srv.Texture2D.MipLevels = generated || (!target && desc.SampleDesc.Count == 1) ? ~0u : 1;
    ID3D11Resource* viewed = record->singleSample ? static_cast<ID3D11Resource*>(record->singleSample.Get())
                                                  : static_cast<ID3D11Resource*>(texture.Get());
    hr = m_d3dDevice->CreateShaderResourceView(viewed, &srv, record->view.Out());
  }
  if (FAILED(hr)) {
    LogHResult(hr, kTextureLine, kTexManageSource);
    return nullptr;
  }
  // A generated chain starts from the image's texels when it has any.
  if (generated && initial.empty() && level0 && m_context) {
    // Level 0 is written first, because GenerateMips derives the others from it.
    m_context->UpdateSubresource(texture.Get(), 0, nullptr, level0, desc.Width * bpp, 0);
    m_context->GenerateMips(record->view.Get());
  }
  *record->texture.Out() = texture.Detach();
  record->formatId = id;
  record->flags = flags;
  record->gtxValue = image->gtxValue;
  record->desc = desc;
  record->mipLevels = desc.MipLevels;
  AttachSampler(*record);
  TextureRecord* listed = record.get();
  GKGLTexture* handle = ListTexture(std::move(record));

  if (target && !(flags & kLoadNoDepth)) {
    hr = EnsureDepthBuffer(listed->desc);
    if (FAILED(hr)) {
      // A target without its depth buffer is of no use: it goes at once.
      LogHResult(hr, kDepthLine, kTexManageSource);
      // Already listed by now, so FreeTexture can undo the listing and release everything at once.
      FreeTexture(handle);
      return nullptr;
    }
  }
  if (!skippedLevels) {
    // The host's image learns the size the texture really has, after halving or from the frame;
    // after skipped stored levels it keeps its own.
    image->width = static_cast<int32_t>(listed->desc.Width);
    image->height = static_cast<int32_t>(listed->desc.Height);
  }
  return handle;
}

int32_t CDirectX::UpdateTexture(GImage* image, GKGLTexture* texture) {
  TextureRecord* record = ListedTexture(texture);
  if (!image || !record || !image->ptr || !m_context || !record->texture) return 0;
  if (BumpFormat(image->format)) {
    LogHResult(E_FAIL, kUpdateLine, kTexManageSource);
    return 0;
  }
  // The whole level is read from the image: one smaller than the level
  // would be read past its end.
  if (image->width < 0 || image->height < 0 || static_cast<UINT>(image->width) < record->desc.Width ||
      static_cast<UINT>(image->height) < record->desc.Height)
    return 0;
  // The pitch comes from the image, not the texture: a wider image still has its rows found at the
  // right offsets.
  const UINT rowPitch = static_cast<UINT>(image->width) * ImageBytesPerPixel(image);
  switch (record->desc.Usage) {
    case D3D11_USAGE_DEFAULT:
      m_context->UpdateSubresource(record->texture.Get(), 0, nullptr, image->ptr, rowPitch,
                                   static_cast<UINT>(image->height) * rowPitch);
      return 1;
    case D3D11_USAGE_DYNAMIC: {
      // The context cannot update a dynamic texture: it is written through
      // a mapping, row by row.
      D3D11_MAPPED_SUBRESOURCE mapped{};
      const HRESULT hr = m_context->Map(record->texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
      if (FAILED(hr) || !mapped.pData) return 0;
      // Mapped rows may be padded: a 400-byte row can sit in a 512-byte pitch, and taking the
      // smaller count keeps the copy within both rows.
      const size_t rowBytes = std::min<size_t>(rowPitch, mapped.RowPitch);
      for (UINT y = 0; y < record->desc.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch,
                    static_cast<const uint8_t*>(image->ptr) + size_t{y} * rowPitch, rowBytes);
      m_context->Unmap(record->texture.Get(), 0);
      return 1;
    }
    default:
      // An immutable texture keeps its texels: saying otherwise would hide it.
      return 0;
  }
}

void CDirectX::FreeTexture(GKGLTexture* texture) {
  if (!m_d3dDevice) return;
  TextureRecord* record = ListedTexture(texture);
  if (!record) return;
  if (record->texture) RemoveFromStages(record->view.Get());
  // Drawing goes back to the back buffer rather than to a freed view.
  if (m_renderTarget == record) BindBackBuffer();
  // Last step, since it destroys the record used above.
  UnlistTexture(record);
}

void CDirectX::FreeAllTextures() {
  // Stages and render target let go before the records they refer to are destroyed.
  EmptyTextureStages();
  if (m_renderTarget) BindBackBuffer();
  m_textureSet.clear();
  m_textures.clear();
  FreeAllBuffers();
  FreeAllEffects();
}

}  // namespace rastermill
