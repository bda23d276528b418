// Textures made by the driver from images and DDS files: levels, reduction
// by the resolution setting, formats, multisampled targets, the retry of a
// refused DDS file, samplers, depth buffers and freeing.
#include <cfloat>

#include "drivers64/rastermill/imagetexels.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/texturefixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::TextureRecord;

// The tests share one path: Pattern or FillImage fills a GImage, Make has the driver turn it into
// a texture, and Desc and Texels ask the device what was really made. Both of these read through
// the record, so a test checks Make's result for null first wherever a refusal is possible.
class TextureTest : public MaterialTest {
 protected:
  // An image of the format whose texel bytes are (index x 7 + level x 50).
  static void Pattern(GImage& image, int32_t format, int32_t shift, int32_t w, int32_t h, uint32_t levels = 1) {
    std::vector<uint8_t> bytes;
    uint32_t lw = w, lh = h;
    // Levels lie back to back, largest first, each side halved but never below 1. The shift
    // applies to the whole product: 256 x 256 at shift 2 is 65536 << 2 = 262144 bytes. Values wrap
    // at 256.
    for (uint32_t k = 0; k < levels; ++k) {
      for (size_t i = 0; i < size_t{lw} * lh << shift; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + k * 50));
      lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1;
    }
    FillImage(image, format, shift, w, h, bytes);
    // The level count sits above bit 0 of the image's flags, so 3 levels give 6. A single level
    // leaves 0, which lets the driver decide on a chain itself.
    image.flags = levels > 1 ? levels << 1 : 0;
  }

  // CreateTexture hands out an opaque handle; looking it up in the driver's list gives the record
  // behind it, or null when the image was refused.
  TextureRecord* Make(GImage& image, uint32_t flags) {
    return m_d->ListedTexture(m_d->CreateTexture(&image, static_cast<int32_t>(flags)));
  }
  static D3D11_TEXTURE2D_DESC Desc(const TextureRecord* r) {
    D3D11_TEXTURE2D_DESC desc{};
    ComTexture(r)->GetDesc(&desc);
    return desc;
  }
  // The cast holds for 2-D textures and cubes only. A volume's record has a 3-D texture here, so
  // its test reads r->desc and the view instead of calling Desc.
  static ID3D11Texture2D* ComTexture(const TextureRecord* r) { return static_cast<ID3D11Texture2D*>(r->texture.Get()); }
  // Level k as OpenGL decodes it, blue-green-red-alpha.
  static std::vector<uint8_t> Texels(const TextureRecord* r, UINT k) {
    std::vector<uint8_t> bgra;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(kd3d11::ReadDecodedTexels(ComTexture(r), k, bgra), S_OK);
    return bgra;
  }
};

TEST_F(TextureTest, ImagesGetTheirLevels) {
  GImage big, odd, few;
  Pattern(big, GIMAGE_8888, 2, 256, 256);
  TextureRecord* r = Make(big, 1);
  ASSERT_NE(r, nullptr) << m_log.Text();
  // Bit 0 asks for a chain: 256 halves eight times down to 1, which makes nine levels with the
  // first.
  EXPECT_EQ(Desc(r).MipLevels, 9u);
  EXPECT_EQ(r->mipLevels, 9u);
  EXPECT_EQ(Texels(r, 8).size(), 4u);  // 1x1
  // Level 1 from level 0: texel (0,0) of level 1 rounds four texels.
  const std::vector<uint8_t> level1 = Texels(r, 1);
  const auto* p = static_cast<const uint8_t*>(big.ptr);
  // The four texels are the first two of rows 0 and 1, a row being 256 * 4 = 1024 bytes. Their
  // blue bytes are 0, 28, 0 and 28, so (56 + 2) / 4 gives 14; the 2 rounds to nearest.
  EXPECT_EQ(level1[0], (p[0] + p[4] + p[1024] + p[1028] + 2) / 4);

  Pattern(odd, GIMAGE_8888, 2, 31, 20);
  r = Make(odd, 1);
  ASSERT_NE(r, nullptr);
  // Bit 0 is set here as well, yet an image with sides of 31 and 20 gets no chain, just its own
  // level.
  EXPECT_EQ(Desc(r).MipLevels, 1u);

  // Levels stored in the image are used as they are.
  Pattern(few, GIMAGE_8888, 2, 64, 64, 3);
  r = Make(few, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Desc(r).MipLevels, 3u);
  // Byte 0 of level 2 is 0 * 7 + 2 * 50 = 100. Filtering level 0 down twice with the rounding
  // above would give 42, so this tells stored levels from generated ones.
  EXPECT_EQ(Texels(r, 2)[0], 100);
}

TEST_F(TextureTest, TheResolutionSettingReducesLargeImages) {
  m_d->Settings().textureResolution = 1;
  GImage stored;
  Pattern(stored, GIMAGE_8888, 2, 512, 512, 10);
  // With levels stored, the setting of 1 skips the first one: 512 with 10 levels becomes 256 with
  // 9, and no texel is filtered.
  TextureRecord* r = Make(stored, 1);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(r).Width, 256u);
  EXPECT_EQ(Desc(r).MipLevels, 9u);
  EXPECT_EQ(Texels(r, 0)[1], 50 + 7);  // the image's second level
  EXPECT_EQ(stored.width, 512);        // skipped levels leave the image's size

  GImage single;
  Pattern(single, GIMAGE_8888, 2, 512, 512);
  // The expected texels are copied before Make, because without stored levels the driver halves
  // the image itself, as its changed width and height show below.
  std::vector<uint8_t> expect(static_cast<uint8_t*>(single.ptr), static_cast<uint8_t*>(single.ptr) + 512 * 512 * 4);
  rastermill::HalveImage(4, 512, 512, expect.data());
  r = Make(single, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Desc(r).Width, 256u);
  EXPECT_EQ(Desc(r).MipLevels, 1u);
  EXPECT_EQ(single.width, 256);
  EXPECT_EQ(single.height, 256);
  const std::vector<uint8_t> got = Texels(r, 0);
  ASSERT_EQ(got.size(), size_t{256} * 256 * 4);
  // HalveImage works in place and leaves the vector at its full length, so only the first 256 *
  // 256 * 4 bytes count. The size check above keeps the comparison within them.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expect.begin()));

  // Reduced past 1x1: a 128x128 image at resolution 9 ends 1x1.
  m_d->Settings().textureResolution = 9;
  GImage tiny;
  Pattern(tiny, GIMAGE_8888, 2, 128, 128);
  // Seven halvings take 128 to 1. The setting asks for more, and the size has to stop at 1 instead
  // of reaching 0.
  r = Make(tiny, 0);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(r).Width, 1u);
  m_d->Settings().textureResolution = 1;

  GImage small, pinned;
  Pattern(small, GIMAGE_8888, 2, 64, 64);
  Pattern(pinned, GIMAGE_8888, 2, 512, 512);
  // At the same setting that halves 512, a 64 x 64 image keeps its size, and bit 4 (0x10) exempts
  // even a large one.
  EXPECT_EQ(Desc(Make(small, 0)).Width, 64u);
  EXPECT_EQ(Desc(Make(pinned, 0x10)).Width, 512u);
}

TEST_F(TextureTest, FormatsReachTheDevice) {
  struct Row {
    int32_t id, shift;
    DXGI_FORMAT want;
  };
  // The shift is not always the texel size: an R32G32B32_FLOAT texel takes 12 bytes, which no
  // shift can express, and its row holds 0. Several ids share one device format, so the record's
  // formatId is checked too.
  const Row rows[] = {
      {0, 1, DXGI_FORMAT_B5G6R5_UNORM},        {1, 1, DXGI_FORMAT_B5G5R5A1_UNORM},
      {3, 1, DXGI_FORMAT_B5G5R5A1_UNORM},      {4, 2, DXGI_FORMAT_B8G8R8X8_UNORM},
      {5, 2, DXGI_FORMAT_B8G8R8A8_UNORM},      {8, 0, DXGI_FORMAT_R8_UNORM},
      {9, 1, DXGI_FORMAT_R8G8_UNORM},          {10, 0, DXGI_FORMAT_R8G8_SNORM},
      {11, 2, DXGI_FORMAT_R8G8B8A8_SNORM},     {12, 2, DXGI_FORMAT_R8G8B8A8_SNORM},
      {17, 1, DXGI_FORMAT_R16_FLOAT},          {18, 2, DXGI_FORMAT_R32_FLOAT},
      {19, 2, DXGI_FORMAT_R16G16_FLOAT},       {20, 3, DXGI_FORMAT_R32G32_FLOAT},
      {21, 3, DXGI_FORMAT_R16G16B16A16_FLOAT}, {23, 3, DXGI_FORMAT_R16G16B16A16_FLOAT},
      {22, 0, DXGI_FORMAT_R32G32B32_FLOAT},    {24, 4, DXGI_FORMAT_R32G32B32A32_FLOAT},
  };
  for (const Row& row : rows) {
    GImage image;
    // 16 bytes per texel is the size of the widest format in the table, so every row has enough
    // data.
    FillImage(image, row.id, row.shift, 8, 8, std::vector<uint8_t>(8 * 8 * 16, 0));
    TextureRecord* r = Make(image, 0);
    ASSERT_NE(r, nullptr) << "format id " << row.id << "\n" << m_log.Text();
    EXPECT_EQ(Desc(r).Format, row.want) << "format id " << row.id;
    EXPECT_EQ(r->formatId, row.id);
  }

  // Bit 13: typeless storage, a UNORM view.
  GImage colour;
  Pattern(colour, GIMAGE_8888, 2, 8, 8);
  TextureRecord* r = Make(colour, 0x2000);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(r).Format, DXGI_FORMAT_B8G8R8A8_TYPELESS);
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  r->view->GetDesc(&view);
  EXPECT_EQ(view.Format, DXGI_FORMAT_B8G8R8A8_UNORM);

  // Refused without a log line: containers the driver does not read, bit 2.
  m_log.Clear();
  const size_t before = m_d->TextureCount();
  // Ids 7 and 25 have no row in the table above. The count and the log are compared after the
  // loop, so a refusal that left a record or a message would show.
  for (int32_t id : {int32_t{GIMAGE_PVR}, int32_t{GIMAGE_KTX}, int32_t{GIMAGE_ASTC}, 7, 25}) {
    GImage other;
    FillImage(other, id, 2, 8, 8, std::vector<uint8_t>(256, 0));
    EXPECT_EQ(m_d->CreateTexture(&other, 0), nullptr) << id;
  }
  // This image was accepted with 0x2000 a few lines up, so the refusal comes from bit 2 alone.
  EXPECT_EQ(m_d->CreateTexture(&colour, 4), nullptr);
  EXPECT_EQ(m_d->CreateTexture(nullptr, 0), nullptr);
  EXPECT_EQ(m_d->TextureCount(), before);
  EXPECT_EQ(m_log.Text(), "");

  // Wider than any texture: refused before a chain is made, and logged.
  GImage huge;
  // One more than 16384, the largest 2-D side Direct3D 11 allows. The image has no bytes, as none
  // should be needed before the refusal.
  FillImage(huge, GIMAGE_8888, 2, 16385, 1, {});
  EXPECT_EQ(m_d->CreateTexture(&huge, 1), nullptr);
  EXPECT_TRUE(m_log.Contains("texmanage(594) : 0x80070057")) << m_log.Text();
}

TEST_F(TextureTest, MultisampledTargetsHaveASingleSampleCopyAndShareDepthBuffers) {
  GImage target;
  FillImage(target, GIMAGE_8888, 2, 64, 32, {});
  // Bit 1 makes a render target and bit 11 a multisampled one. Shaders read the result through the
  // single-sample copy, which is why that copy is bound as a shader resource and nothing else.
  TextureRecord* r = Make(target, 0x802);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(r).SampleDesc.Count, 4u);
  ASSERT_TRUE(r->singleSample);
  D3D11_TEXTURE2D_DESC single{};
  r->singleSample->GetDesc(&single);
  EXPECT_EQ(single.SampleDesc.Count, 1u);
  EXPECT_EQ(single.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));
  ASSERT_TRUE(r->targetView);
  D3D11_RENDER_TARGET_VIEW_DESC rtv{};
  r->targetView->GetDesc(&rtv);
  EXPECT_EQ(rtv.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
  ASSERT_EQ(m_d->DepthBuffers().size(), 1u);
  // Direct3D needs a target and its depth buffer to have equal sample counts, so size alone cannot
  // decide which buffer is shared.
  EXPECT_EQ(m_d->DepthBuffers()[0].desc.SampleDesc.Count, 4u);

  // Same size single-sampled: a second depth buffer; again: shared; bit 12: none.
  GImage plain;
  FillImage(plain, GIMAGE_8888, 2, 64, 32, {});
  ASSERT_NE(Make(plain, 0x2), nullptr);
  ASSERT_NE(Make(plain, 0x2), nullptr);
  ASSERT_NE(Make(plain, 0x1002), nullptr);
  // Three more targets add one buffer: the first plain one makes it, the second finds it, and
  // 0x1002 asks for none.
  EXPECT_EQ(m_d->DepthBuffers().size(), 2u);
  // A mip-mapped target gets a generated chain and no render target view.
  GImage chain;
  FillImage(chain, GIMAGE_8888, 2, 64, 64, std::vector<uint8_t>(64 * 64 * 4, 9));
  // Bits 0, 1 and 12 together: a chain, a target and no depth buffer. 64 halves six times, hence
  // seven levels.
  TextureRecord* g = Make(chain, 0x1003);
  ASSERT_NE(g, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(g).MipLevels, 7u);
  EXPECT_FALSE(g->targetView);

  // Frame size (bit 6): the back buffer's size and format, made empty
  // whatever the image holds.
  GImage small;
  Pattern(small, GIMAGE_8888, 2, 4, 4);
  TextureRecord* frame = Make(small, 0x40);
  ASSERT_NE(frame, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(frame).Width, m_d->SwapChainDesc().BufferDesc.Width);
  EXPECT_EQ(Desc(frame).Height, m_d->SwapChainDesc().BufferDesc.Height);
  EXPECT_EQ(Desc(frame).Format, m_d->SwapChainDesc().BufferDesc.Format);
  // Immutable storage would need starting texels, and this texture is made without the image's.
  EXPECT_EQ(Desc(frame).Usage, D3D11_USAGE_DEFAULT);

  m_d->FreeAllTextures();
  EXPECT_EQ(m_d->TextureCount(), 0u);
  EXPECT_EQ(m_d->DepthBuffers().size(), 2u);  // kept while the device lives
  // The device goes with its depth buffers and samplers; a new device makes
  // them again.
  m_d->CloseDisplay();
  EXPECT_EQ(m_d->DepthBuffers().size(), 0u);
  EXPECT_EQ(m_d->CachedSamplerCount(), 0u);
  ASSERT_EQ(m_d->SetMode(0, "again"), 1);
  ASSERT_NE(Make(plain, 0x2), nullptr) << m_log.Text();
  EXPECT_EQ(m_d->DepthBuffers().size(), 1u);
}

TEST_F(TextureTest, UpdatesAndFreesOnlyListedTextures) {
  GImage image;
  Pattern(image, GIMAGE_8888, 2, 4, 4);
  GKGLTexture* t = m_d->CreateTexture(&image, 0x8);
  ASSERT_NE(t, nullptr);
  // An immutable texture cannot take new texels.
  GKGLTexture* fixed = m_d->CreateTexture(&image, 0);
  EXPECT_EQ(m_d->UpdateTexture(&image, fixed), 0);
  // Not a record of this driver: ignored everywhere.
  TextureRecord stranger;
  // The handle has the right type but was never listed. The driver must search its list before
  // using a handle, so stage 0 stays empty after the bind.
  auto* fake = reinterpret_cast<GKGLTexture*>(&stranger);
  EXPECT_EQ(m_d->UpdateTexture(&image, fake), 0);
  m_d->FreeTexture(fake);
  m_d->BindTexture(0, fake);
  EXPECT_EQ(m_d->StageView(0), nullptr);

  // An image smaller than the level would be read past its end.
  GImage small;
  Pattern(small, GIMAGE_8888, 2, 2, 2);
  // The small image holds 2 * 2 * 4 = 16 bytes where the 4 x 4 level takes 64.
  EXPECT_EQ(m_d->UpdateTexture(&small, t), 0);
  EXPECT_EQ(m_d->UpdateTexture(&image, t), 1);
  m_log.Clear();
  GImage bump;
  Pattern(bump, GIMAGE_BUMPU8V8, 0, 4, 4);
  EXPECT_EQ(m_d->UpdateTexture(&bump, t), 0);
  EXPECT_TRUE(m_log.Contains("texmanage(1012) : 0x80004005")) << m_log.Text();
  EXPECT_EQ(m_d->UpdateTexture(nullptr, t), 0);

  // Freeing empties the stages that show it.
  m_d->BindTexture(3, t);
  ASSERT_NE(m_d->StageView(3), nullptr);
  // The immutable texture is still listed, so the count is compared with its earlier value and not
  // with 0.
  const size_t count = m_d->TextureCount();
  m_d->FreeTexture(t);
  EXPECT_EQ(m_d->StageView(3), nullptr);
  EXPECT_EQ(m_d->TextureCount(), count - 1);
  m_d->FreeTexture(t);  // no longer listed
  EXPECT_EQ(m_d->TextureCount(), count - 1);
}

TEST_F(TextureTest, SamplersAreSharedByFilterAndAddressBits) {
  m_d->Settings().mipmapFiltering = 2;
  m_d->Settings().textureFiltering = 2;
  GImage image;
  Pattern(image, GIMAGE_8888, 2, 4, 4);
  // Bits 30 and 31 clamp U and V, and the value 3 from bit 26 up picks linear filtering. The
  // second texture differs only in bit 0, which is no part of the sampler's key; the third leaves
  // the filter to the settings.
  TextureRecord* a = Make(image, 0xc0000000u | (3u << 26));
  TextureRecord* b = Make(image, 0xc0000000u | (3u << 26) | 1);
  TextureRecord* c = Make(image, 0);
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(a->sampler);
  EXPECT_EQ(a->sampler.Get(), b->sampler.Get());
  EXPECT_NE(a->sampler.Get(), c->sampler.Get());
  EXPECT_EQ(m_d->CachedSamplerCount(), 2u);
  D3D11_SAMPLER_DESC desc{};
  a->sampler->GetDesc(&desc);
  EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  EXPECT_EQ(desc.MaxAnisotropy, 1u);
  EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(desc.MaxLOD, FLT_MAX);
  c->sampler->GetDesc(&desc);
  EXPECT_EQ(desc.Filter, D3D11_FILTER_ANISOTROPIC);
  EXPECT_EQ(desc.MaxAnisotropy, 16u);

  // Point filtering on request: a sampler of its own key, the flags kept.
  m_d->SetTextureFilter(reinterpret_cast<GKGLTexture*>(c), 0, 1);
  c->sampler->GetDesc(&desc);
  EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR);
  EXPECT_EQ(c->flags, 0u);
  EXPECT_EQ(m_d->CachedSamplerCount(), 3u);
}

TEST_F(TextureTest, AtFeatureLevel91AnisotropyIsTwo) {
  DestroyDriver();
  kd3d11::Config config = kd3d11::GetConfig();
  config.featureLevelCap = D3D_FEATURE_LEVEL_9_1;
  CDirectX* d = MakeDriver();
  // The cap is set after the driver is made but before SetMode, which creates the device under it.
  kd3d11::SetConfig(config);
  ASSERT_EQ(d->SetMode(0, "9.1"), 1);
  ASSERT_EQ(d->FeatureLevel(), D3D_FEATURE_LEVEL_9_1);
  d->Settings().textureFiltering = 2;
  d->Settings().mipmapFiltering = 2;
  GImage image;
  Pattern(image, GIMAGE_8888, 2, 4, 4);
  TextureRecord* r = d->ListedTexture(d->CreateTexture(&image, 0));
  ASSERT_TRUE(r && r->sampler);
  D3D11_SAMPLER_DESC desc{};
  r->sampler->GetDesc(&desc);
  // The same settings give 16 in the sampler test above; feature level 9.1 supports no more than
  // 2.
  EXPECT_EQ(desc.MaxAnisotropy, 2u);
}

class DdsTextureTest : public TextureTest {
 protected:
  static void DdsImage(GImage& image, const DdsBuilder& b) {
    FillImage(image, GIMAGE_DDS, 0, b.width, b.height, b.Build());
  }
  static DdsBuilder Bc1(uint32_t side, uint32_t levels) {
    DdsBuilder b;
    b.width = b.height = side;
    b.mipCount = levels;
    // A level smaller than a block still takes 8 bytes: 8 x 8 with two levels is 32 + 8 = 40.
    b.texels.assign(Bc1ChainBytes(side, side, levels), 0x5a);
    return b;
  }
};

TEST_F(DdsTextureTest, LoadsLevelsCubesAndReducesBySetting) {
  m_d->Settings().textureResolution = 1;
  GImage image;
  DdsImage(image, Bc1(1024, 11));
  image.flags = 11 << 1;
  TextureRecord* r = Make(image, 0);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(r->formatId, GIMAGE_DDS);
  EXPECT_EQ(Desc(r).Width, 512u);
  EXPECT_EQ(Desc(r).MipLevels, 10u);
  EXPECT_EQ(Desc(r).Format, DXGI_FORMAT_BC1_UNORM);
  r = Make(image, 0x10);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Desc(r).Width, 1024u);
  EXPECT_EQ(Desc(r).MipLevels, 11u);

  DdsBuilder cube = Bc1(8, 1);
  // 0x200 marks a cube and 0xfc00 its six faces. The texels are six faces of 32 bytes each.
  cube.caps2 = 0xfe00;
  cube.texels.assign(Bc1ChainBytes(8, 8, 1) * 6, 0);
  DdsImage(image, cube);
  r = Make(image, 0);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(Desc(r).ArraySize, 6u);
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  r->view->GetDesc(&view);
  EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);

  // A 3-D file keeps width, height 1 and its levels in the record.
  DdsBuilder volume;
  volume.dx10 = true;
  volume.dxgiFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
  volume.dimension = 4;
  // The flag says that the depth field is valid, and dimension 4 means 3-D in the DX10 header. The
  // two levels are 64 and 8 texels of 4 bytes, 288 bytes in all.
  volume.flags |= 0x800000;
  volume.width = volume.height = volume.depth = 4;
  volume.mipCount = 2;
  volume.texels.assign(4 * 4 * 4 * 4 + 2 * 2 * 2 * 4, 1);
  DdsImage(image, volume);
  r = Make(image, 0);
  ASSERT_NE(r, nullptr) << m_log.Text();
  EXPECT_EQ(r->desc.Width, 4u);
  EXPECT_EQ(r->desc.Height, 1u);
  EXPECT_EQ(r->mipLevels, 2u);
  r->view->GetDesc(&view);
  EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
}

TEST_F(DdsTextureTest, RefusalsLeaveNothingAndLogNothing) {
  m_log.Clear();
  const size_t before = m_d->TextureCount();
  DdsBuilder shortData = Bc1(8, 2);
  // One byte less than the 40 that the two levels need, so the last block is cut.
  shortData.texels.pop_back();
  DdsBuilder fiveFaces = Bc1(8, 1);
  // 0x7c00 names five faces; a whole cube has 0xfc00.
  fiveFaces.caps2 = 0x200 | 0x7c00;
  for (const DdsBuilder& b : {shortData, fiveFaces}) {
    GImage image;
    DdsImage(image, b);
    EXPECT_EQ(m_d->CreateTexture(&image, 0), nullptr);
  }
  GImage tiny;
  // A DDS file starts with 128 bytes of magic and header, so 127 is the longest file that cannot
  // hold them.
  FillImage(tiny, GIMAGE_DDS, 0, 4, 4, std::vector<uint8_t>(127, 0));
  EXPECT_EQ(m_d->CreateTexture(&tiny, 0), nullptr);
  EXPECT_EQ(m_d->TextureCount(), before);
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(DdsTextureTest, ARefusedFileIsRetriedAtTheFeatureLevelsSize) {
  struct Case {
    D3D_FEATURE_LEVEL level;
    UINT injectAbove;
    uint32_t side, levels;
    UINT wantSide, wantLevels;  // 0: no texture
  };
  // At 9.3 the 8192 file is refused, and the retry at that level's 4096 skips one level, leaving
  // 13. At 9.1 the level's own size is 2048, so the retry asks for the same 2048 again, still
  // above the device's limit of 1024, and no texture results.
  const Case cases[] = {{D3D_FEATURE_LEVEL_9_3, 4096, 8192, 14, 4096, 13},
                        {D3D_FEATURE_LEVEL_9_1, 1024, 2048, 12, 0, 0}};
  for (const Case& c : cases) {
    DestroyDriver();
    // Resetting first keeps one case's cap and size limit from reaching the next case's driver.
    kd3d11::ResetConfig();
    CDirectX* d = MakeDriver();
    kd3d11::Config config = kd3d11::GetConfig();
    config.featureLevelCap = c.level;
    config.maxTextureSize = c.injectAbove;
    kd3d11::SetConfig(config);
    ASSERT_EQ(d->SetMode(0, "retry"), 1);
    GImage image;
    DdsImage(image, Bc1(c.side, c.levels));
    TextureRecord* r = d->ListedTexture(d->CreateTexture(&image, 0));
    if (c.wantSide == 0) {
      EXPECT_EQ(r, nullptr) << c.side;
      continue;
    }
    ASSERT_NE(r, nullptr) << m_log.Text();
    EXPECT_EQ(Desc(r).Width, c.wantSide);
    EXPECT_EQ(Desc(r).MipLevels, c.wantLevels);
  }
}

}  // namespace
}  // namespace rmtest
