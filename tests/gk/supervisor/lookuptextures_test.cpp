// The generated lookup textures: the normalisation cube map and the
// specular ramps, their images, their sharing and their remaking after a
// device reset.
#include "gk/supervisor/lookuptextures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "gk/gimage.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace supervisortest {
namespace {

std::array<int, 4> Texel(const GImage& image, size_t at) {
  const auto* t = static_cast<const uint8_t*>(image.ptr) + at * 4;
  return {t[0], t[1], t[2], t[3]};
}

TEST(LookupImages, RampsRiseWithTheirExponentAndAreBlackBelowOne) {
  GImage ramp;
  BuildSpecularRamp1D(ramp, 2.0f);
  ASSERT_NE(ramp.ptr, nullptr);
  EXPECT_EQ(ramp.width, 256);
  EXPECT_EQ(ramp.height, 1);
  EXPECT_EQ(ramp.format, GIMAGE_8888);
  EXPECT_EQ(Texel(ramp, 128), (std::array<int, 4>{63, 63, 63, 63}));
  EXPECT_EQ(Texel(ramp, 255), (std::array<int, 4>{253, 253, 253, 253}));
  BuildSpecularRamp1D(ramp, 0.5f);
  EXPECT_EQ(Texel(ramp, 200), (std::array<int, 4>{0, 0, 0, 0}));

  GImage square;
  BuildSpecularRamp2D(square, 2.0f);
  ASSERT_NE(square.ptr, nullptr);
  EXPECT_EQ(square.height, 256);
  // Row 128, column 128: grey 127 with the ramp's alpha.
  EXPECT_EQ(Texel(square, 128 * 256 + 128), (std::array<int, 4>{127, 127, 127, 63}));
  BuildSpecularRamp2D(square, 0.0f);
  EXPECT_EQ(Texel(square, 255 * 256 + 128), (std::array<int, 4>{127, 127, 127, 0}));
}

TEST(LookupImages, CubeFacesHoldTheDirectionTowardsEachTexel) {
  GImage cube;
  BuildNormalizationCubeImage(cube);
  ASSERT_NE(cube.ptr, nullptr);
  EXPECT_EQ(cube.bitsPerPixel, 24);
  EXPECT_EQ(cube.shift, 2);
  EXPECT_EQ(cube.format, GIMAGE_888);
  const size_t face = 256 * 256;
  EXPECT_EQ(Texel(cube, 0), (std::array<int, 4>{200, 200, 200, 255}));
  EXPECT_EQ(Texel(cube, face), (std::array<int, 4>{53, 200, 53, 255}));
  // The centre of +Z looks straight along z: [z, y, x] = [254, 127, 127].
  const std::array<int, 4> centre = Texel(cube, 4 * face + 128 * 256 + 128);
  EXPECT_NEAR(centre[0], 254, 1);
  EXPECT_NEAR(centre[1], 127, 1);
  EXPECT_NEAR(centre[2], 127, 1);
}

class LookupTexturesTest : public CacheTest {
 protected:
  LookupTexturesTest() { InitLookupTextures(); }
  ~LookupTexturesTest() override { FreeLookupTextures(); }
};

TEST_F(LookupTexturesTest, RampsAreSharedPerExponentAndRemadeAfterAReset) {
  Make();
  for (auto get : {&GetSpecularTexture1D, &GetSpecularTexture2D}) {
    gl.ClearCalls();
    SuperTexture* ramp = get(8, &gl);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->flags, kSpecularRampFlags);
    EXPECT_EQ(get(8, &gl), ramp);
    EXPECT_NE(get(9, &gl), ramp);
    EXPECT_EQ(gl.Count("CreateTexture"), 2u);
    // A device reset took the driver texture: the same record gets a new one.
    ramp->handle = nullptr;
    EXPECT_EQ(get(8, &gl), ramp);
    EXPECT_NE(ramp->handle, nullptr);
    EXPECT_EQ(gl.Count("CreateTexture"), 3u);
  }
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 4u);

  // A refused ramp is not kept; without the maps there are none.
  gl.Answer("CreateTexture", static_cast<void*>(nullptr));
  EXPECT_EQ(GetSpecularTexture1D(3, &gl), nullptr);
  FreeLookupTextures();
  EXPECT_EQ(GetSpecularTexture1D(8, &gl), nullptr);
}

TEST_F(LookupTexturesTest, TheCubeMapIsOneUnnamedTextureAndARefusalWaitsForTheNextReload) {
  Make();
  SuperTexture* cube = GetNormalizationCubeMap();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->flags, kNormalizationCubeFlags);
  EXPECT_EQ(cube->references, 1);
  EXPECT_EQ(GetNormalizationCubeMap(), cube);
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 1u);

  // After a reset it is made again, in its record.
  cube->handle = nullptr;
  EXPECT_EQ(GetNormalizationCubeMap(), cube);
  EXPECT_NE(cube->handle, nullptr);
  EXPECT_EQ(gl.Count("CreateTexture"), 2u);

  // A driver that refuses it is asked once per reload.
  cube->handle = nullptr;
  gl.Answer("CreateTexture", static_cast<void*>(nullptr));
  EXPECT_EQ(GetNormalizationCubeMap()->handle, nullptr);
  EXPECT_EQ(GetNormalizationCubeMap()->handle, nullptr);
  EXPECT_EQ(gl.Count("CreateTexture"), 3u);
  supervisor->ReloadAll();
  gl.ClearCalls();
  GetNormalizationCubeMap();
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);

  // The supervisor's shutdown takes the records; nothing points at them.
  supervisor.reset();
  EXPECT_EQ(GetNormalizationCubeMap(), nullptr);
}

}  // namespace
}  // namespace supervisortest
