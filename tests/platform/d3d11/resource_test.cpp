// Buffers and textures: creation rules, the format table, Map, updates and
// copies, mip chains and the views that share a texture's storage.
#include <algorithm>
#include <cstring>
#include <random>

#include "gk/bcblock.h"
#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::Ref;

class D3DResourceTest : public D3DTest {
 protected:
  // Without data the call receives a null initial-data pointer, not a description holding a null
  // pointer. A failed creation is reported and the returned Ref is not usable, so later uses
  // depend on this having succeeded.
  Ref<ID3D11Buffer> MakeBuffer(UINT size, D3D11_USAGE usage, UINT bind, UINT cpu, const void* data = nullptr) {
    D3D11_BUFFER_DESC d{size, usage, bind, cpu, 0, 0};
    D3D11_SUBRESOURCE_DATA init{data, 0, 0};
    Ref<ID3D11Buffer> b;
    EXPECT_EQ(m_device->CreateBuffer(&d, data ? &init : nullptr, b.Out()), S_OK);
    return b;
  }
  // Copies the buffer into a staging buffer of the same size and reads that, so it works for
  // usages the CPU can't map for reading. The bytes are copied out before Unmap, after which the
  // mapped pointer is no longer valid.
  std::vector<uint8_t> ReadBuffer(ID3D11Buffer* buffer) {
    D3D11_BUFFER_DESC d{};
    buffer->GetDesc(&d);
    Ref<ID3D11Buffer> staging = MakeBuffer(d.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    m_context->CopyResource(staging.get(), buffer);
    D3D11_MAPPED_SUBRESOURCE m{};
    EXPECT_EQ(m_context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    const auto* p = static_cast<const uint8_t*>(m.pData);
    std::vector<uint8_t> out(p, p + d.ByteWidth);
    m_context->Unmap(staging.get(), 0);
    return out;
  }
  // Every subresource of a texture through a staging copy.
  template <class Tex, class Desc, class Create>
  std::vector<std::vector<uint8_t>> ReadAll(Tex* texture, Create create, UINT slices = 1) {
    Desc d{};
    texture->GetDesc(&d);
    // Staging resources can't be bound, so the bind flags go. The misc flags go with them: mip
    // generation, for one, is refused without its bindings. Size, format, mips and array size stay
    // as they were, because CopyResource needs both textures to have the same shape.
    d.Usage = D3D11_USAGE_STAGING, d.BindFlags = 0, d.CPUAccessFlags = D3D11_CPU_ACCESS_READ, d.MiscFlags = 0;
    Ref<Tex> staging;
    // The caller supplies the creation, as the device has a separate method for each texture
    // dimension.
    EXPECT_EQ(create(d, staging), S_OK);
    m_context->CopyResource(staging.get(), texture);
    std::vector<std::vector<uint8_t>> out;
    // There is no count of subresources here: the loop ends at the first index Map refuses, the
    // one past the last. Should a Map fail earlier, the result comes out shorter and the callers'
    // comparisons catch it. The order is all mips of slice 0, then those of slice 1, and so on.
    for (UINT sub = 0;; ++sub) {
      D3D11_MAPPED_SUBRESOURCE m{};
      if (m_context->Map(staging.get(), sub, D3D11_MAP_READ, 0, &m) != S_OK) break;
      const auto* p = static_cast<const uint8_t*>(m.pData);
      // DepthPitch covers one depth slice, so a volume needs its depth passed as slices: 64 bytes
      // times 4 for the 4x4x4 one. Row padding would be copied too, so comparing with packed data
      // also checks that rows are tight.
      out.emplace_back(p, p + static_cast<size_t>(m.DepthPitch) * slices);
      m_context->Unmap(staging.get(), sub);
    }
    return out;
  }
};

TEST_F(D3DResourceTest, NoOverwriteKeepsEarlierBytes) {
  struct Case {
    UINT bind;
    UINT size;
  };
  for (const Case c :
       {Case{D3D11_BIND_VERTEX_BUFFER, 64}, Case{D3D11_BIND_INDEX_BUFFER, 64}, Case{D3D11_BIND_CONSTANT_BUFFER, 64}}) {
    SCOPED_TRACE(c.bind);
    // 64 bytes also meets the rule that constant buffers are a multiple of 16 bytes, so one size
    // serves the three kinds.
    Ref<ID3D11Buffer> buffer = MakeBuffer(c.size, D3D11_USAGE_DYNAMIC, c.bind, D3D11_CPU_ACCESS_WRITE);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(m_context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    std::memset(m.pData, 0xAA, 32);
    m_context->Unmap(buffer.get(), 0);
    ASSERT_EQ(m_context->Map(buffer.get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m), S_OK);
    // Map returns the start of the buffer again, so the second half needs the offset of 32. If
    // this Map handed out new storage, the 0xAA bytes written before would be missing from the
    // copy read below.
    std::memset(static_cast<uint8_t*>(m.pData) + 32, 0xBB, 32);
    m_context->Unmap(buffer.get(), 0);
    const std::vector<uint8_t> bytes = ReadBuffer(buffer.get());
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 32, [](uint8_t b) { return b == 0xAA; }));
    EXPECT_TRUE(std::all_of(bytes.begin() + 32, bytes.end(), [](uint8_t b) { return b == 0xBB; }));
  }
}

TEST_F(D3DResourceTest, MapAndUpdateFollowTheUsage) {
  Ref<ID3D11Buffer> dynamic = MakeBuffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE);
  Ref<ID3D11Buffer> plain = MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0);
  D3D11_MAPPED_SUBRESOURCE m{};
  // Dynamic buffers are for CPU writes, so reading is refused; on the next line a default buffer
  // is refused because it can't be mapped at all.
  EXPECT_EQ(m_context->Map(dynamic.get(), 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
  EXPECT_EQ(m_context->Map(plain.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
  ASSERT_EQ(m_context->Map(dynamic.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
  // A second Map before Unmap is refused and leaves the first in force, so one Unmap is enough
  // afterwards.
  EXPECT_EQ(m_context->Map(dynamic.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);  // mapped already
  m_context->Unmap(dynamic.get(), 0);

  const uint8_t bytes[4] = {1, 2, 3, 4};
  // For a buffer the box counts bytes along x, and its right edge is exclusive: 4 to 8 replaces
  // bytes 4, 5, 6 and 7. The pitches don't matter for a single row.
  D3D11_BOX box{4, 0, 0, 8, 1, 1};
  m_context->UpdateSubresource(plain.get(), 0, &box, bytes, 0, 0);
  const std::vector<uint8_t> got = ReadBuffer(plain.get());
  // The zeros around the patch also show that a buffer created without data starts out zeroed.
  const std::vector<uint8_t> want = {0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(got, want);

  // 20 is not a multiple of 16, which constant buffers require.
  D3D11_BUFFER_DESC bad{20, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
  Ref<ID3D11Buffer> refused;
  EXPECT_EQ(m_device->CreateBuffer(&bad, nullptr, refused.Out()), E_INVALIDARG);
  // An immutable buffer can't be filled after creation, so creating one without data is refused.
  D3D11_BUFFER_DESC immutable{16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
  EXPECT_EQ(m_device->CreateBuffer(&immutable, nullptr, refused.Out()), E_INVALIDARG);
}

// Bytes that every format stores exactly: no sign bits, no float specials.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // The mask keeps bytes within 0 to 63: the first three are 11, 48 and 21. As 37 is odd, the
  // sequence runs through all 64 values before it repeats, so shifted or swapped neighbouring
  // bytes show up in a comparison.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0x3F);
  return bytes;
}

TEST_F(D3DResourceTest, EveryFormatOfTheTableCreatesOrIsRefused) {
  const DXGI_FORMAT refused[] = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_R1_UNORM, DXGI_FORMAT_R8G8_B8G8_UNORM,
                                 DXGI_FORMAT_G8R8_G8B8_UNORM};
  // These formats must be refused with an error code and not be replaced by a similar one.
  for (DXGI_FORMAT f : refused) {
    D3D11_TEXTURE2D_DESC d{8, 8, 1, 1, f, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Ref<ID3D11Texture2D> t;
    EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, t.Out()), E_INVALIDARG) << f;
  }
  const DXGI_FORMAT depth[] = {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_D32_FLOAT,
                               DXGI_FORMAT_D16_UNORM};
  for (DXGI_FORMAT f : depth) {
    D3D11_TEXTURE2D_DESC d{8, 8, 1, 1, f, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    Ref<ID3D11Texture2D> t;
    EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, t.Out()), S_OK) << f;
  }
  // Every colour format the plug-in uses, filled and read back unchanged.
  const DXGI_FORMAT colour[] = {DXGI_FORMAT_B8G8R8A8_UNORM,
                                DXGI_FORMAT_B8G8R8X8_UNORM,
                                DXGI_FORMAT_B8G8R8A8_TYPELESS,
                                DXGI_FORMAT_B8G8R8X8_TYPELESS,
                                DXGI_FORMAT_B5G6R5_UNORM,
                                DXGI_FORMAT_B5G5R5A1_UNORM,
                                DXGI_FORMAT_R8_UNORM,
                                DXGI_FORMAT_R8_SNORM,
                                DXGI_FORMAT_R8G8_UNORM,
                                DXGI_FORMAT_R8G8_SNORM,
                                DXGI_FORMAT_R8G8B8A8_UNORM,
                                DXGI_FORMAT_R8G8B8A8_SNORM,
                                DXGI_FORMAT_R10G10B10A2_UNORM,
                                DXGI_FORMAT_R16_UNORM,
                                DXGI_FORMAT_R16_FLOAT,
                                DXGI_FORMAT_R16G16_UNORM,
                                DXGI_FORMAT_R16G16_FLOAT,
                                DXGI_FORMAT_R32_FLOAT,
                                DXGI_FORMAT_R32_UINT,
                                DXGI_FORMAT_R32G32_FLOAT,
                                DXGI_FORMAT_R32G32B32_FLOAT,
                                DXGI_FORMAT_R32G32B32A32_FLOAT,
                                DXGI_FORMAT_R16G16B16A16_FLOAT,
                                DXGI_FORMAT_R16G16B16A16_UNORM,
                                DXGI_FORMAT_A8_UNORM};
  for (DXGI_FORMAT f : colour) {
    SCOPED_TRACE(f);
    // Names the formats whose texels are not 4 bytes; the rest fall through to 4. A new format in
    // the list above needs a branch here unless it is 32 bits wide, or the data and pitch below
    // come out wrong.
    const UINT bytesPerTexel =
        f == DXGI_FORMAT_R32G32B32A32_FLOAT ? 16
        : f == DXGI_FORMAT_R32G32B32_FLOAT  ? 12
        : f == DXGI_FORMAT_R32G32_FLOAT || f == DXGI_FORMAT_R16G16B16A16_FLOAT || f == DXGI_FORMAT_R16G16B16A16_UNORM
            ? 8
        : f == DXGI_FORMAT_R8_UNORM || f == DXGI_FORMAT_R8_SNORM || f == DXGI_FORMAT_A8_UNORM ? 1
        : f == DXGI_FORMAT_R8G8_UNORM || f == DXGI_FORMAT_R8G8_SNORM || f == DXGI_FORMAT_R16_UNORM ||
                f == DXGI_FORMAT_R16_FLOAT || f == DXGI_FORMAT_B5G6R5_UNORM || f == DXGI_FORMAT_B5G5R5A1_UNORM
            ? 2
            : 4;
    const std::vector<uint8_t> texels = Pattern(8 * 8 * bytesPerTexel);
    // For R32G32B32_FLOAT this is 12 bytes per texel, a row pitch of 96 and 768 bytes in all.
    D3D11_SUBRESOURCE_DATA init{texels.data(), 8 * bytesPerTexel, 0};
    Ref<ID3D11Texture2D> t = Texture2D(8, 8, f, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &init);
    ASSERT_TRUE(t);
    UINT pitch = 0;
    EXPECT_EQ(ReadBack(t.get(), &pitch), texels);
    // The pitch is checked separately from the bytes: 8 texels to the row with no padding.
    EXPECT_EQ(pitch, 8 * bytesPerTexel);
  }
  const DXGI_FORMAT compressed[] = {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM,
                                    DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_SNORM, DXGI_FORMAT_BC5_UNORM,
                                    DXGI_FORMAT_BC5_SNORM, DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC7_UNORM};
  for (DXGI_FORMAT f : compressed) {
    // BC1 and BC4 pack a 4x4 block into 8 bytes, the other compressed formats into 16.
    const UINT blockBytes =
        f == DXGI_FORMAT_BC1_UNORM || f == DXGI_FORMAT_BC4_UNORM || f == DXGI_FORMAT_BC4_SNORM ? 8 : 16;
    // An 8x8 texture is two by two blocks, so there are four blocks and the row pitch spans two of
    // them. Only creation is tested here; the contents are not read back.
    const std::vector<uint8_t> blocks(4 * blockBytes, 0);
    D3D11_SUBRESOURCE_DATA init{blocks.data(), 2 * blockBytes, 0};
    Ref<ID3D11Texture2D> t = Texture2D(8, 8, f, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &init);
    EXPECT_TRUE(t) << f;
  }
  // Block-compressed textures are whole blocks.
  D3D11_TEXTURE2D_DESC odd{6, 8, 1, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
                           0, 0};
  // A width of 6 is not a multiple of 4. With a null output pointer a valid description would give
  // S_FALSE, so E_INVALIDARG is a verdict on the size.
  EXPECT_EQ(m_device->CreateTexture2D(&odd, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(D3DResourceTest, BC1DecodedByOpenGLMatchesTheEnginesDecoder) {
  // A fixed seed makes the blocks the same on each run, and failures print it.
  const uint32_t seed = 4242;
  std::mt19937 rng(seed);
  constexpr UINT kBlocksAcross = 8, kBlocksDown = 4;
  std::vector<uint8_t> blocks(kBlocksAcross * kBlocksDown * 8);
  for (auto& b : blocks) b = static_cast<uint8_t>(rng());
  // Half the blocks in each colour mode (c0 > c1: four colours; else three and transparent).
  for (size_t i = 0; i < blocks.size(); i += 8) {
    const bool fourColour = (i / 8) % 2 == 0;
    // The two colours are little-endian 16-bit values at bytes 0 and 2, so bytes 1 and 3 are their
    // high halves. Where these differ they decide the order: with 0x20 and 0x90 in a four-colour
    // block, swapping them puts the larger value first.
    if ((blocks[i + 1] > blocks[i + 3]) != fourColour) std::swap(blocks[i + 1], blocks[i + 3]);
  }
  D3D11_SUBRESOURCE_DATA init{blocks.data(), kBlocksAcross * 8, 0};
  Ref<ID3D11Texture2D> t = Texture2D(kBlocksAcross * 4, kBlocksDown * 4, DXGI_FORMAT_BC1_UNORM, D3D11_USAGE_IMMUTABLE,
                                     D3D11_BIND_SHADER_RESOURCE, 0, &init);
  ASSERT_TRUE(t);
  std::vector<uint8_t> gpu;
  // Fetches level 0 after OpenGL has decoded it, as four bytes per texel, so it can be compared
  // byte for byte with the CPU decoder.
  ASSERT_EQ(kd3d11::ReadDecodedTexels(t.get(), 0, gpu), S_OK);
  // 32 texels of 4 bytes give a pitch of 128, and 16 rows give 2048 bytes.
  const size_t pitch = kBlocksAcross * 4 * 4;
  ASSERT_EQ(gpu.size(), pitch * kBlocksDown * 4);
  int mismatches = 0;
  for (UINT by = 0; by < kBlocksDown; ++by) {
    for (UINT bx = 0; bx < kBlocksAcross; ++bx) {
      const uint8_t* block = &blocks[(by * kBlocksAcross + bx) * 8];
      uint8_t cpu[4 * 4 * 4];
      DecodeBC1Block(block, cpu, 16);
      // The last four bytes of a block hold sixteen 2-bit indices, lowest bits first. The cast
      // keeps a top byte of 128 or more from being shifted into the sign bit of an int.
      const uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
          const int want = cpu[y * 16 + x];
          // x runs over the 16 bytes of a block row, so x / 4 is the texel and x % 4 the channel.
          // Block (2, 1), row 3, byte 5 is at 7 * 128 + 32 + 5 = 933.
          const int got = gpu[(by * 4 + y) * pitch + bx * 16 + x];
          // The endpoints agree to one step; the engine blends red and blue
          // in 5-bit space, OpenGL in 8-bit space, which may differ by four.
          const uint32_t index = (indices >> (2 * (y * 4 + x / 4))) & 3;
          // Indices 0 and 1 are the stored colours and 2 and 3 the derived ones. Alpha, channel 3,
          // is never blended, so it is held to the tight limit for each index.
          const int tolerance = index < 2 || x % 4 == 3 ? 1 : 4;
          // The counter goes up only for bytes out of tolerance, as the second operand isn't
          // evaluated otherwise. The first four are printed, and the total is checked at the end.
          if (std::abs(want - got) > tolerance && ++mismatches < 5)
            ADD_FAILURE() << "seed " << seed << " block " << bx << "," << by << " byte " << y * 16 + x << ": " << got
                          << " vs " << want;
        }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(D3DResourceTest, SizesAreCheckedBeforeAllocation) {
  // With a null output pointer nothing is created: a valid description gives S_FALSE, an invalid
  // one gives E_INVALIDARG. That allows testing huge sizes without using memory.
  auto check = [&](UINT w, UINT h) {
    D3D11_TEXTURE2D_DESC d{
        w, h, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    return m_device->CreateTexture2D(&d, nullptr, nullptr);  // validation only
  };
  EXPECT_EQ(check(16384, 4), S_FALSE);
  // 16384 is the limit of feature level 11_0, and one more texel is refused.
  EXPECT_EQ(check(16385, 4), E_INVALIDARG);
  EXPECT_EQ(check(0, 4), E_INVALIDARG);

  kd3d11::Config config;
  // Two limits apply to this device, 256 from the configuration and 4096 from feature level 9_3.
  // The smaller one wins, so 257 is refused and 256 accepted.
  config.maxTextureSize = 256;
  config.featureLevelCap = D3D_FEATURE_LEVEL_9_3;
  kd3d11::SetConfig(config);
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  ASSERT_EQ(d3dtest::MakeDevice(device, context), S_OK);
  D3D11_TEXTURE2D_DESC d{257, 4, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
  EXPECT_EQ(device->CreateTexture2D(&d, nullptr, nullptr), E_INVALIDARG);
  d.Width = 256;
  EXPECT_EQ(device->CreateTexture2D(&d, nullptr, nullptr), S_FALSE);

  // Zero means no configured limit, which leaves 4096 from the feature level. The device is made
  // anew so that it picks up the change.
  config.maxTextureSize = 0;
  kd3d11::SetConfig(config);
  ASSERT_EQ(d3dtest::MakeDevice(device, context), S_OK);
  d.Width = 4096;
  EXPECT_EQ(device->CreateTexture2D(&d, nullptr, nullptr), S_FALSE);
  d.Width = 4097;  // beyond feature level 9_3
  EXPECT_EQ(device->CreateTexture2D(&d, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(D3DResourceTest, MipChainsCubesArraysAndVolumesRoundTrip) {
  auto create2D = [&](const D3D11_TEXTURE2D_DESC& d, Ref<ID3D11Texture2D>& t) {
    return m_device->CreateTexture2D(&d, nullptr, t.Out());
  };
  // A full chain of 16x16: five levels, each its own bytes.
  std::vector<std::vector<uint8_t>> levels;
  std::vector<D3D11_SUBRESOURCE_DATA> init;
  for (UINT mip = 0, size = 16; mip < 5; ++mip, size /= 2) {
    // The levels are 16, 8, 4, 2 and 1 texels wide, from 1024 bytes down to 4. Each has its own
    // fill byte, so a level stored in the wrong place is noticed.
    levels.emplace_back(size * size * 4, static_cast<uint8_t>(0x10 + mip));
  }
  // init keeps pointers into levels, so the levels must stay alive and unchanged until the texture
  // is created.
  for (UINT mip = 0, size = 16; mip < 5; ++mip, size /= 2) init.push_back({levels[mip].data(), size * 4, 0});
  D3D11_TEXTURE2D_DESC chain{
      16, 16, 0, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  Ref<ID3D11Texture2D> mipped;
  ASSERT_EQ(m_device->CreateTexture2D(&chain, init.data(), mipped.Out()), S_OK);
  D3D11_TEXTURE2D_DESC got{};
  mipped->GetDesc(&got);
  // The description asked for 0 mip levels, which means a full chain; GetDesc must report the
  // resolved number.
  EXPECT_EQ(got.MipLevels, 5u);
  // The extra parentheses keep the commas between the template arguments from splitting the
  // macro's arguments.
  EXPECT_EQ((ReadAll<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(mipped.get(), create2D)), levels);

  // A cube: six faces of 4x4, each a different byte.
  std::vector<std::vector<uint8_t>> faces;
  std::vector<D3D11_SUBRESOURCE_DATA> faceData;
  for (int f = 0; f < 6; ++f) faces.emplace_back(4 * 4 * 4, static_cast<uint8_t>(0x30 + f));
  for (int f = 0; f < 6; ++f) faceData.push_back({faces[f].data(), 16, 0});
  D3D11_TEXTURE2D_DESC cube{4,
                            4,
                            1,
                            6,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE,
                            0,
                            D3D11_RESOURCE_MISC_TEXTURECUBE};
  Ref<ID3D11Texture2D> cubeTexture;
  ASSERT_EQ(m_device->CreateTexture2D(&cube, faceData.data(), cubeTexture.Out()), S_OK);
  // The staging copy has no cube flag, so the faces come back as the six slices of an ordinary
  // array.
  EXPECT_EQ((ReadAll<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(cubeTexture.get(), create2D)), faces);
  Ref<ID3D11ShaderResourceView> cubeView;
  // With a null description the view takes its shape from the texture; the cube flag must turn six
  // slices into a cube view and not into a 2D array.
  ASSERT_EQ(m_device->CreateShaderResourceView(cubeTexture.get(), nullptr, cubeView.Out()), S_OK);
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  cubeView->GetDesc(&viewDesc);
  EXPECT_EQ(viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);

  // A 2D array of three slices, a volume 4x4x4 and a 1D texture.
  faces.resize(3);
  // Shrinking leaves the first three entries in place, so their pointers into faces remain valid.
  faceData.resize(3);
  D3D11_TEXTURE2D_DESC array{
      4, 4, 1, 3, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  Ref<ID3D11Texture2D> arrayTexture;
  ASSERT_EQ(m_device->CreateTexture2D(&array, faceData.data(), arrayTexture.Out()), S_OK);
  EXPECT_EQ((ReadAll<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(arrayTexture.get(), create2D)), faces);

  const std::vector<uint8_t> volume = Pattern(4 * 4 * 4 * 4);
  // A row is 16 bytes and a depth slice 4 rows, 64 bytes. The slice pitch matters only for
  // volumes.
  D3D11_SUBRESOURCE_DATA volumeData{volume.data(), 16, 64};
  D3D11_TEXTURE3D_DESC volumeDesc{
      4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  Ref<ID3D11Texture3D> volumeTexture;
  ASSERT_EQ(m_device->CreateTexture3D(&volumeDesc, &volumeData, volumeTexture.Out()), S_OK);
  auto create3D = [&](const D3D11_TEXTURE3D_DESC& d, Ref<ID3D11Texture3D>& t) {
    return m_device->CreateTexture3D(&d, nullptr, t.Out());
  };
  // A volume's level is a single subresource holding all four depth slices, so the expected result
  // is one vector of 256 bytes.
  EXPECT_EQ((ReadAll<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>(volumeTexture.get(), create3D, 4)),
            std::vector<std::vector<uint8_t>>{volume});

  const std::vector<uint8_t> line = Pattern(32 * 2);
  // A 1D texture has a single row, so both pitches can be zero.
  D3D11_SUBRESOURCE_DATA lineData{line.data(), 0, 0};
  D3D11_TEXTURE1D_DESC lineDesc{32, 1, 1, DXGI_FORMAT_R16_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE,
                                0,  0};
  Ref<ID3D11Texture1D> lineTexture;
  ASSERT_EQ(m_device->CreateTexture1D(&lineDesc, &lineData, lineTexture.Out()), S_OK);
  auto create1D = [&](const D3D11_TEXTURE1D_DESC& d, Ref<ID3D11Texture1D>& t) {
    return m_device->CreateTexture1D(&d, nullptr, t.Out());
  };
  EXPECT_EQ((ReadAll<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>(lineTexture.get(), create1D)),
            std::vector<std::vector<uint8_t>>{line});
}

TEST_F(D3DResourceTest, GeneratedMipsAverageTheTopLevel) {
  D3D11_TEXTURE2D_DESC d{8,
                         8,
                         0,
                         1,
                         DXGI_FORMAT_R8G8B8A8_UNORM,
                         {1, 0},
                         D3D11_USAGE_DEFAULT,
                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                         0,
                         D3D11_RESOURCE_MISC_GENERATE_MIPS};
  Ref<ID3D11Texture2D> t;
  ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, t.Out()), S_OK);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(t.get(), nullptr, rtv.Out()), S_OK);
  const FLOAT colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  // The view covers the top level, so the lower levels get this colour only through GenerateMips.
  m_context->ClearRenderTargetView(rtv.get(), colour);
  Ref<ID3D11ShaderResourceView> srv;
  ASSERT_EQ(m_device->CreateShaderResourceView(t.get(), nullptr, srv.Out()), S_OK);
  m_context->GenerateMips(srv.get());
  auto create2D = [&](const D3D11_TEXTURE2D_DESC& desc, Ref<ID3D11Texture2D>& out) {
    return m_device->CreateTexture2D(&desc, nullptr, out.Out());
  };
  const auto all = ReadAll<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(t.get(), create2D);
  // Zero mip levels for 8x8 means a full chain of 8, 4, 2 and 1.
  ASSERT_EQ(all.size(), 4u);
  const std::vector<uint8_t>& last = all[3];
  ASSERT_EQ(last.size(), 4u);
  // Averaging a uniform colour leaves it unchanged, so the 1x1 level holds 0.2, 0.4, 0.6 and 0.8
  // times 255: 51, 102, 153 and 204. One step is allowed for rounding.
  EXPECT_NEAR(last[0], 51, 1);
  EXPECT_NEAR(last[1], 102, 1);
  EXPECT_NEAR(last[2], 153, 1);
  EXPECT_NEAR(last[3], 204, 1);
  // Generating needs both bindings.
  d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
  // Dropping the render target binding is enough to have the same description refused.
  d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(D3DResourceTest, TypelessStorageSharedByItsUnormViews) {
  D3D11_TEXTURE2D_DESC d{4,
                         4,
                         1,
                         1,
                         DXGI_FORMAT_B8G8R8A8_TYPELESS,
                         {1, 0},
                         D3D11_USAGE_DEFAULT,
                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                         0,
                         0};
  Ref<ID3D11Texture2D> t;
  ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, t.Out()), S_OK);
  Ref<ID3D11RenderTargetView> rtv;
  // A null description takes the texture's own format, and a typeless one doesn't say how to write
  // colours. The view has to name a typed format.
  EXPECT_EQ(m_device->CreateRenderTargetView(t.get(), nullptr, rtv.Out()), E_INVALIDARG);
  D3D11_RENDER_TARGET_VIEW_DESC rd{};
  rd.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  ASSERT_EQ(m_device->CreateRenderTargetView(t.get(), &rd, rtv.Out()), S_OK);
  D3D11_SHADER_RESOURCE_VIEW_DESC sd{};
  sd.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  // Starts at mip 0 and covers one level, which is all the texture has.
  sd.Texture2D = {0, 1};
  Ref<ID3D11ShaderResourceView> srv;
  ASSERT_EQ(m_device->CreateShaderResourceView(t.get(), &sd, srv.Out()), S_OK);
  sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;  // another family
  // A view may reinterpret the texels only within the texture's own family; R8G8B8A8 orders its
  // channels differently from B8G8R8A8.
  EXPECT_EQ(m_device->CreateShaderResourceView(t.get(), &sd, nullptr), E_INVALIDARG);
  const FLOAT colour[4] = {1, 0, 0, 1};
  m_context->ClearRenderTargetView(rtv.get(), colour);
  const std::vector<uint8_t> texels = ReadBack(t.get());
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(texels[0], 0);    // blue
  EXPECT_EQ(texels[2], 255);  // red
  Ref<ID3D11Resource> back;
  srv->GetResource(back.Out());
  // The view must return the very object it was made from and not a wrapper, so the pointers are
  // compared. GetResource adds a reference, which back releases.
  EXPECT_EQ(back.get(), static_cast<ID3D11Resource*>(t.get()));
}

TEST_F(D3DResourceTest, UpdateSubresourceBoxOnATexture) {
  const std::vector<uint8_t> zeros(16, 0);
  D3D11_SUBRESOURCE_DATA init{zeros.data(), 4, 0};
  Ref<ID3D11Texture2D> t =
      Texture2D(4, 4, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &init);
  const uint8_t patch[2 * 2] = {1, 2, 3, 4};
  // The fields are left, top, front, right, bottom, back, with the far edges exclusive: columns 1
  // and 2 of rows 2 and 3.
  D3D11_BOX box{1, 2, 0, 3, 4, 1};
  // The patch has its own pitch of 2 bytes, unrelated to the texture's 4, so its second row, 3 and
  // 4, goes to row 3 of the texture.
  m_context->UpdateSubresource(t.get(), 0, &box, patch, 2, 0);
  const std::vector<uint8_t> texels = ReadBack(t.get());
  const std::vector<uint8_t> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0};
  EXPECT_EQ(texels, want);
}

}  // namespace
