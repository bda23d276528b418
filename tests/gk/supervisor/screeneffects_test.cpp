// The effect classes of the full-screen passes and of bump mapping: their
// parameters, their per-draw binding, their factory rows and the buffers
// they build.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "gk/scene/gkmesh.h"
#include "gk/supervisor/gkdot3effect.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/shaderregistry.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "tests/gk/supervisor/fakeeffect.h"
#include "tests/support/namedlocale.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace supervisortest {
namespace {

// x and y pass through unchanged, so a quad from -1 to 1 fills the view. The third row squeezes
// depth: z = 0 becomes 0.2424 and z = 1 becomes 0.2929, with w left at 1.
TEST(ScreenEffects, TheQuadMatrixKeepsXAndYAtOneDepth) {
  const Matrix4 m = ScreenQuadMatrix();
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.050505053f, 0.24242426f}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-6f) << r << "," << c;
}

TEST(ScreenEffects, FactoryRowsMakeEachClassWithItsLayout) {
  struct Case {
    const char* factory;
    const std::type_info& type;
    int32_t layout;
  };
  // The fragment classes have layout 0, as they build no vertices. The two Dot3 rows make the same
  // class and differ just in layout; 0x140312 and 0x500412 are the 1311506 and 5243922 that the
  // buffer tests below expect.
  const Case cases[] = {
      {"GenericFPClassFactory", typeid(GKFPEffect), 0},
      {"GlowVPClassFactory", typeid(GKGlowEffect), 0x142},
      {"glowfpclassfactory", typeid(GKFPGlowEffect), 0},
      {"ShadowBlurVPClassFactory", typeid(GKShadowBlurEffect), 0x142},
      {"ShadowBlurFPClassFactory", typeid(GKFPShadowBlurEffect), 0},
      {"Dot3ClassFactory", typeid(GKdot3Effect), 0x140312},
      {"Dot3V2PClassFactory", typeid(GKdot3Effect), 0x500412},
      {"OculusRiftDistortionVPClassFactory", typeid(GKOculusRiftEffect), 0x142},
      {"OculusRiftDistortionFPClassFactory", typeid(GKFPOculusRiftEffect), 0},
  };
  for (const Case& c : cases) {
    const EffectClassFactory* factory = FindEffectClassFactory(c.factory);
    ASSERT_NE(factory, nullptr) << c.factory;
    std::unique_ptr<GKEffect> effect(factory->create());
    // typeid gives the dynamic class when applied to an object of a polymorphic type; applied to
    // the pointer it would give the pointer's type.
    const GKEffect& made = *effect;
    EXPECT_EQ(typeid(made), c.type) << c.factory;
    EXPECT_EQ(effect->m_vertexLayout, c.layout) << c.factory;
    EXPECT_EQ(effect->m_instanceLimit, 1) << c.factory;
    // A new effect starts without a driver effect; the tests below assign one by hand.
    EXPECT_EQ(effect->DriverEffect(), nullptr) << c.factory;
  }
}

// The shader files name their factories in any case, "I" and "i" too,
// whatever locale a script set for the process.
TEST(ScreenEffects, FactoryNamesAreFoundInAnyCaseWhateverTheLocale) {
  // Puts the process locale back when the test ends, also when it is skipped or fails.
  kestest::ProcessLocale restore;
  // Turkish pairs "i" with a dotted capital and "I" with a dotless small letter, so a comparison
  // that folds case by the locale would miss these names. A system without that locale cannot show
  // this, hence the skip.
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  struct Case {
    const char* asked;
    const char* factory;
  };
  const Case cases[] = {
      {"GENERICFPCLASSFACTORY", "GenericFPClassFactory"},
      {"genericfpclassfactory", "GenericFPClassFactory"},
      {"OCULUSRIFTDISTORTIONVPCLASSFACTORY", "OculusRiftDistortionVPClassFactory"},
      {"oculusriftdistortionfpclassfactory", "OculusRiftDistortionFPClassFactory"},
      {"shadowblurvpclassfactory", "ShadowBlurVPClassFactory"},
  };
  for (const Case& c : cases) {
    const EffectClassFactory* factory = FindEffectClassFactory(c.asked);
    ASSERT_NE(factory, nullptr) << c.asked;
    // The result is the table's own row, so its name has the registered spelling and not the one
    // asked for.
    EXPECT_STREQ(factory->name, c.factory);
  }
}

TEST(ScreenEffects, GlowProgramsFindTheirTapsFromTheDeclaredSampleCount) {
  // "NumSamples" at position n declares n - 1 samples.
  struct Case {
    std::vector<std::string> names;
    size_t samples;
    size_t samplers;
  };
  // Without the declaration the blur falls back to four taps. In the second case "NumSamples" is
  // at position 2, giving 1 sample, and "NumSamplers" is at position 3, giving 2 samplers. The
  // last case puts it at position 8, which is 7 samples, cut down to 4.
  const Case cases[] = {
      {{"T0", "T1", "T2", "T3", "W0", "W3", "o0", "o3"}, 4, 4},
      {{"x", "y", "NumSamples", "NumSamplers"}, 1, 2},
      {{"0", "1", "2", "3", "4", "5", "6", "7", "NumSamples"}, 4, 4},  // 7 declared: the blur has four
  };
  kestest::RecordingGKGL gl;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    FakeEffect fx(c.names);
    GKFPGlowEffect pixel;
    pixel.m_driverEffect = &fx;
    pixel.LookupParameters(&gl);
    EXPECT_EQ(pixel.m_weights.size(), c.samples);
    EXPECT_EQ(pixel.m_offsets.size(), c.samples);
    EXPECT_EQ(pixel.m_samplers.size(), c.samplers);
    // After the lookup this index holds the resulting number of samples and no longer the position
    // of the name.
    EXPECT_EQ(pixel.m_numSamples.index, static_cast<int32_t>(c.samples));

    // The vertex half works out its tap count from the same names by itself, and must agree with
    // the pixel half.
    GKGlowEffect vertex;
    vertex.m_driverEffect = &fx;
    vertex.LookupParameters(&gl);
    EXPECT_EQ(vertex.m_tapOffsets.size(), c.samples);
    // Release empties the handles and sets the index back to -1, so a later lookup starts afresh.
    pixel.Release(&gl);
    EXPECT_TRUE(pixel.m_samplers.empty());
    EXPECT_EQ(pixel.m_numSamples.index, -1);
  }

  FakeEffect fx({"ModelViewProj_matrix", "T0", "T1", "T2", "T3", "W0", "o1", "T0_Offset", "T3_Offset"});
  GKGlowEffect vertex;
  vertex.m_driverEffect = &fx;
  vertex.LookupParameters(&gl);
  // T1_Offset and T2_Offset are asked for although the effect lacks them: the number of taps
  // decides what is looked up, not the names present. This is checked before the pixel half adds
  // lookups of its own.
  EXPECT_EQ(fx.lookups, (std::vector<std::string>{"ModelViewProj_matrix", "NumSamples", "T0_Offset", "T1_Offset",
                                                  "T2_Offset", "T3_Offset"}));
  // T3_Offset is the ninth name in the list, so its index is 8.
  EXPECT_EQ(vertex.m_tapOffsets[3].index, 8);
  // The vertex half needs no material: it sends the quad matrix even when given null.
  vertex.SetTextureMatrix(&gl, nullptr);
  const Matrix4 quad = ScreenQuadMatrix();
  EXPECT_EQ(fx.Last("ModelViewProj_matrix"), std::vector<float>(&quad.m[0][0], &quad.m[0][0] + 16));

  // The pixel half binds the material's first texture to every sampler.
  GKFPGlowEffect pixel;
  pixel.m_driverEffect = &fx;
  pixel.LookupParameters(&gl);
  SuperTexture glow;
  // The texture's own address serves as a distinct, non-null handle to compare against; it is not
  // used as a real texture.
  glow.handle = reinterpret_cast<GKGLTexture*>(&glow);
  SuperMaterial material;
  material.textures[kTextureBase] = &glow;
  // Drops the matrix sent by the vertex half, so the names compared are the samplers alone.
  fx.sets.clear();
  pixel.SetTextureMatrix(&gl, &material);
  // Each sampler gets the stage of its own number, T0 on 0 up to T3 on 3.
  EXPECT_EQ(fx.Names(), (std::vector<std::string>{"T0@0", "T1@1", "T2@2", "T3@3"}));
  EXPECT_EQ(fx.textures["T3"], glow.handle);
}

TEST(ScreenEffects, ShadowBlurAndDistortionBindTheirTextureOnStageZero) {
  kestest::RecordingGKGL gl;
  SuperTexture map;
  map.handle = reinterpret_cast<GKGLTexture*>(&map);
  SuperMaterial material;
  material.textures[kTextureBase] = &map;

  FakeEffect blurFx({"BaseTexture", "TexelSize"});
  GKFPShadowBlurEffect blur;
  blur.m_driverEffect = &blurFx;
  blur.LookupParameters(&gl);
  blur.SetTexelSize(1024, &gl);
  // The parameter is the reciprocal of the size passed in: 1024 gives 1/1024.
  EXPECT_EQ(blurFx.Last("TexelSize"), std::vector<float>{1.0f / 1024});
  blur.SetTextureMatrix(&gl, &material);
  EXPECT_EQ(blurFx.textures["BaseTexture"], map.handle);
  blur.Release(&gl);
  // The record is emptied so that any value sent after Release would show up.
  blurFx.sets.clear();
  blur.SetTexelSize(512, &gl);
  EXPECT_TRUE(blurFx.sets.empty());

  // The names stand in the order of the class's handles, so handle i must be found at index i.
  FakeEffect riftFx({"T0", "LensCenter", "ScreenCenter", "Scale", "ScaleIn", "HmdWarpParam", "ChromAbParam"});
  GKFPOculusRiftEffect rift;
  rift.m_driverEffect = &riftFx;
  rift.LookupParameters(&gl);
  for (int i = 0; i < GKFPOculusRiftEffect::kParameterCount; ++i) EXPECT_EQ(rift.m_handles[i].index, i);
  rift.SetTextureMatrix(&gl, &material);
  // Just the texture is bound for a draw; the lens and warp parameters are looked up but not set
  // by this call.
  EXPECT_EQ(riftFx.Names(), std::vector<std::string>{"T0@0"});
  rift.Release(&gl);
  EXPECT_EQ(riftFx.releases, GKFPOculusRiftEffect::kParameterCount);

  // Without a driver effect nothing is looked up or bound.
  GKFPShadowBlurEffect idle;
  idle.LookupParameters(&gl);
  idle.SetTextureMatrix(&gl, &material);
  idle.SetTexelSize(2, &gl);
  EXPECT_EQ(idle.m_baseTexture.index, -1);
}

// A part of the vertices (positions and texture coordinates) and indices.
struct TestPart {
  // The primitive points into the vectors of this struct and the part points at the primitive, so
  // an instance must stay where it was built and outlive the buffers' construction.
  GKPrimitive primitive;
  std::vector<float> positions, normals, texcoords;
  std::vector<uint16_t> indices;
  MeshPart part;

  TestPart(std::vector<float> p, std::vector<float> uv, std::vector<uint16_t> i, int32_t type)
      : positions(std::move(p)), texcoords(std::move(uv)), indices(std::move(i)) {
    // Three floats make a vertex, so the vertex count comes from the positions alone; the caller
    // must pass texture coordinates to match.
    primitive.count = static_cast<int32_t>(positions.size() / 3);
    normals.assign(positions.size(), 0.5f);
    primitive.type = type;
    primitive.positions = positions.data();
    primitive.normals = normals.data();
    primitive.texcoords = texcoords.data();
    primitive.indexCount = static_cast<int32_t>(indices.size());
    primitive.indices = indices.data();
    part.prim = &primitive;
  }
};

// The cast holds just for buffers created by the recording driver. The bytes are copied out
// because a byte store may not be read directly as floats.
std::vector<float> VertexFloats(GKGLVB* vb) {
  const std::vector<uint8_t>& bytes = static_cast<kestest::RecordingVB*>(vb)->m_store.Bytes();
  std::vector<float> floats(bytes.size() / 4);
  std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
  return floats;
}

// Tangent and binormal of vertex i of a 56-byte layout.
std::vector<float> Frame(const std::vector<float>& floats, size_t i) {
  // 56 bytes are 14 floats: 8 for position, normal and texture coordinates, then 3 for the tangent
  // and 3 for the binormal. Vertex 1 therefore gives floats 22 to 27.
  return std::vector<float>(floats.begin() + static_cast<long>(i * 14 + 8),
                            floats.begin() + static_cast<long>(i * 14 + 14));
}

TEST(Dot3Buffers, LayoutsFollowTheProgramAndTheTextureSets) {
  struct Case {
    bool program;
    bool twoSets;
    const char* create;
  };
  // The plain vertex takes 32 bytes. A second texture set adds 8 and a program adds 24 for tangent
  // and binormal, so both together make 32 + 8 + 24 = 64.
  const Case cases[] = {
      {true, true, "CreateVB(3, 64, 5243922, 0)"},
      {true, false, "CreateVB(3, 56, 1311506, 0)"},
      {false, true, "CreateVB(3, 40, 530, 0)"},
      {false, false, "CreateVB(3, 32, 274, 0)"},
  };
  FakeEffect fx({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    kestest::RecordingGKGL gl;
    std::vector<float> uv = {0, 0, 1, 0, 0, 1};
    // The second set follows the whole first set in the array instead of being interleaved with
    // it. Its constant 5 makes it easy to recognise in the buffer.
    if (c.twoSets) uv.insert(uv.end(), {5, 5, 5, 5, 5, 5});
    TestPart t({0, 0, 0, 1, 0, 0, 0, 1, 0}, uv, {0, 1, 2},
               kPrimIndexedTriangleList | (c.twoSets ? kPrimTwoTexCoordSets : 0));
    GKdot3Effect program(kVertexFormatTangentSpace);
    // With no driver effect the class falls back to a layout without the tangent frame.
    program.m_driverEffect = c.program ? &fx : nullptr;
    EXPECT_EQ(program.BuildVertexBuffer(&gl, &t.part), 1);
    EXPECT_EQ(gl.CallsNamed("CreateVB"), std::vector<std::string>{c.create});
    // Three 16-bit indices take 6 bytes, whatever the vertex layout.
    EXPECT_EQ(gl.CallsNamed("CreateIB"), std::vector<std::string>{"CreateIB(6, 2, 0)"});
    if (c.program && c.twoSets) {
      // Second set, then the tangent and binormal of the first set's
      // directions.
      const std::vector<float> floats = VertexFloats(t.part.vb);
      // Floats 8 and 9 are the second set, 10 to 12 the tangent and 13 to 15 the binormal. Had the
      // constant second set been used for the directions, no tangent would come out.
      EXPECT_EQ(std::vector<float>(floats.begin() + 8, floats.begin() + 16),
                (std::vector<float>{5, 5, 1, 0, 0, 0, 1, 0}));
    }
  }
}

TEST(Dot3Buffers, TangentsComeFromTheTrianglesAboutEachVertex) {
  FakeEffect fx({});
  struct Case {
    const char* what;
    std::vector<float> positions, uv;
    std::vector<uint16_t> indices;
    int32_t type;
    std::vector<std::vector<float>> frames;
  };
  // In this triangle u grows along x and v along y, so the tangent is (1, 0, 0) and the binormal
  // (0, 1, 0).
  const std::vector<float> right = {1, 0, 0, 0, 1, 0};
  const std::vector<float> none = {0, 0, 0, 0, 0, 0};
  // A vertex no triangle uses keeps a zero frame, and so do the corners of a triangle without area
  // in texture space, where the directions cannot be solved. The same four indices give windows 0
  // 1 2 and 1 2 3 as a strip but just 0 1 2 as a list, so vertex 3 gets a frame in the strip case
  // alone. Vertices 1 and 2 of the strip belong to both windows and still come out at unit length.
  const Case cases[] = {
      {"right triangle, unused fourth vertex",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9},
       {0, 0, 1, 0, 0, 1, 0.5f, 0.5f},
       {0, 1, 2},
       kPrimIndexedTriangleList,
       {right, right, right, none}},
      {"two corners share texture coordinates",
       {0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 0, 0, 0, 0, 1},
       {0, 1, 2},
       kPrimIndexedTriangleList,
       {none, none, none}},
      {"a strip uses every window",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 1, 1},
       {0, 1, 2, 3},
       kPrimIndexedTriangleStrip,
       {right, right, right, right}},
      {"a list only whole triples",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 1, 1},
       {0, 1, 2, 3},
       kPrimIndexedTriangleList,
       {right, right, right, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kestest::RecordingGKGL gl;
    TestPart t(c.positions, c.uv, c.indices, c.type);
    GKdot3Effect program(kVertexFormatTangentSpace);
    program.m_driverEffect = &fx;
    program.BuildVertexBuffer(&gl, &t.part);
    // Stops the test here, since VertexFloats would read through a null buffer.
    ASSERT_NE(t.part.vb, nullptr);
    const std::vector<float> floats = VertexFloats(t.part.vb);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const std::vector<float> frame = Frame(floats, i);
      for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(frame[k], c.frames[i][k], 1e-5f) << "vertex " << i << " value " << k;
    }
  }
}

TEST(ScreenQuadBuffers, VerticesAreWhiteWithTheirTextureCoordinates) {
  kestest::RecordingGKGL gl;
  TestPart t({-1, -1, 0, 1, -1, 0, -1, 1, 0}, {0, 1, 1, 1, 0, 0}, {0, 1, 2}, kPrimIndexedTriangleList);
  GKGlowEffect glow;
  EXPECT_EQ(glow.BuildVertexBuffer(&gl, &t.part), 1);
  EXPECT_EQ(gl.CallsNamed("CreateVB"), std::vector<std::string>{"CreateVB(3, 24, 322, 0)"});
  ASSERT_NE(t.part.vb, nullptr);
  const std::vector<uint8_t>& bytes = static_cast<kestest::RecordingVB*>(t.part.vb)->m_store.Bytes();
  ASSERT_EQ(bytes.size(), 72u);
  float position[3], uv[2];
  uint32_t colour = 0;
  // Reads the second vertex. A vertex is 24 bytes: position at 0, colour at 12 and texture
  // coordinates at 16, which puts them at 24, 36 and 40 here.
  std::memcpy(position, bytes.data() + 24, 12);
  std::memcpy(&colour, bytes.data() + 36, 4);
  std::memcpy(uv, bytes.data() + 40, 8);
  EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, -1, 0}));
  // The source primitive sets no colours, so the white is filled in by the build itself.
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(uv, uv + 2), (std::vector<float>{1, 1}));
  EXPECT_NE(t.part.ib, nullptr);
  // The fragment classes build nothing.
  GKFPGlowEffect pixel;
  TestPart u({0, 0, 0}, {0, 0}, {}, kPrimIndexedTriangleList);
  // Building nothing still counts as success: the result is 1 although no buffer was made.
  EXPECT_EQ(pixel.BuildVertexBuffer(&gl, &u.part), 1);
  EXPECT_EQ(u.part.vb, nullptr);
}

}  // namespace
}  // namespace supervisortest
