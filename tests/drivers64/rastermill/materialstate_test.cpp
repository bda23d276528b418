// Material state, the choice of the built-in programs and their parameters,
// DrawVB and the counters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers64/rastermill/effect.h"
#include "gk/gimage.h"
#include "gk/scene/gklight.h"
#include "tests/drivers64/rastermill/materialfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::D3DEffect;

// The search resumes one character after each match, so overlapping occurrences count separately:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The address of a static int serves as a non-null handle that the driver did not create. It is
// the same pointer on every call and must not be freed or read as a texture. The driver can't look
// up its format, and the black-draw test relies on that.
GKGLTexture* FakeHandle() {
  static int storage;
  return reinterpret_cast<GKGLTexture*>(&storage);
}

using MaterialStateTest = MaterialTest;

// Each case gives the flags and the blend state they must select. Neither 0x1 nor 0x2 alone leaves
// state 0. With 0x1 set, 0x20 gives 2, 0x400 gives 4 and 0x2000 gives 3, and 0x2000 wins over
// 0x400, as 0x2401 shows. None of these bits may touch the depth or rasterizer choice.
TEST_F(MaterialStateTest, BlendFlagsChooseTheStates) {
  const struct {
    int32_t flags;
    int blend;
  } cases[] = {{0x23, 1}, {0x1, 0}, {0x2, 0}, {0x21, 2}, {0x2001, 3}, {0x401, 4}, {0x2401, 3}, {0x0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // The first case logs the message about both blends, so without clearing here every later case
    // would still find it and fail.
    m_log.Clear();
    m_d->SetBlendFlags(c.flags);
    EXPECT_EQ(m_d->ChosenBlend(), c.blend);
    EXPECT_EQ(m_log.Contains("Both G3D_ADDITIVEBLEND and G3D_ALPHABLEND are set in material.\n"), c.flags == 0x23)
        << m_log.Text();
    EXPECT_EQ(m_d->ChosenDepthStencil(), 0);
    EXPECT_EQ(m_d->ChosenRasterizer(), 0);
  }
  // The depth-stencil index adds up from two bits: 0x4 contributes 2 and 0x8 contributes 1, so 0xC
  // gives 3.
  m_d->SetBlendFlags(0x4);
  EXPECT_EQ(m_d->ChosenDepthStencil(), 2);
  m_d->SetBlendFlags(0x8);
  EXPECT_EQ(m_d->ChosenDepthStencil(), 1);
  m_d->SetBlendFlags(0xC);
  EXPECT_EQ(m_d->ChosenDepthStencil(), 3);
  // Option 8 at value 2 contributes the same 2 as flag 0x4, so flags 0 now give 2 and 0x8 gives 2
  // + 1 = 3. The flags are set again after the option before anything is checked.
  m_d->SetOption(8, 2);
  m_d->SetBlendFlags(0);
  EXPECT_EQ(m_d->ChosenDepthStencil(), 2);
  m_d->SetBlendFlags(0x8);
  EXPECT_EQ(m_d->ChosenDepthStencil(), 3);
  m_d->SetOption(8, 0);

  // The rasterizer index is built the same way: 0x10000 contributes 1 and option 14 contributes 2.
  // Hence 3 with both, 2 with the option alone, and 0 once both are off.
  m_d->SetBlendFlags(0x10000);
  EXPECT_EQ(m_d->ChosenRasterizer(), 1);
  // Option 14 re-applies the flags with the scissor states.
  m_d->SetOption(14, 1);
  EXPECT_EQ(m_d->ChosenRasterizer(), 3);
  m_d->SetBlendFlags(0);
  EXPECT_EQ(m_d->ChosenRasterizer(), 2);
  m_d->SetOption(14, 0);
  EXPECT_EQ(m_d->ChosenRasterizer(), 0);
}

TEST_F(MaterialStateTest, SetMaterialAppliesNewFlagsAndUnbindsWhatTheMaterialLacks) {
  GKGLEffect* vertex = m_d->MaterialVertexProgram(0);
  GKGLEffect* pixel = m_d->MaterialPixelProgram(0);
  // A material can lack a program in two ways: a null pointer, or a program object whose driver
  // effect is null. The third fake is the second kind, and SetMaterial must treat both alike.
  FakeProgram compiledVertex(vertex), compiledPixel(pixel), uncompiled(nullptr);
  SuperMaterial m;
  m.flags = 0x21;
  m.vertexProgram = &compiledVertex;
  m.fragmentProgram = &compiledPixel;
  // Both effects are bound by hand first, so the checks below can tell a binding that SetMaterial
  // left in place from one it removed. The vertex and pixel stages are judged separately: losing
  // the pixel effect must not unbind the vertex one.
  m_d->BindVertexEffect(vertex);
  m_d->BindPixelEffect(pixel);
  EXPECT_EQ(m_d->SetMaterial(&m), 0);
  EXPECT_EQ(m_d->CurrentMaterial(), &m);
  EXPECT_EQ(m_d->BlendFlags(), 0x21);
  EXPECT_EQ(m_d->ChosenBlend(), 2);
  EXPECT_EQ(m_d->BoundVertexEffect(), vertex);
  EXPECT_EQ(m_d->BoundPixelEffect(), pixel);

  m.fragmentProgram = &uncompiled;
  EXPECT_EQ(m_d->SetMaterial(&m), 0);
  EXPECT_EQ(m_d->BoundVertexEffect(), vertex);
  EXPECT_EQ(m_d->BoundPixelEffect(), nullptr);
  m.vertexProgram = nullptr;
  EXPECT_EQ(m_d->SetMaterial(&m), 0);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);

  // A null material returns -1 and clears the current material, but the flags of the last real
  // material remain in force.
  EXPECT_EQ(m_d->SetMaterial(nullptr), -1);
  EXPECT_EQ(m_d->CurrentMaterial(), nullptr);
  EXPECT_EQ(m_d->BlendFlags(), 0x21) << "no material keeps the flags";
}

// The log is never cleared here, so the messages of both loads add up: each empty slot has one
// line in the first round and two in the second. A driver that skipped the programs on the second
// SetMode, or loaded them twice, would break the count.
TEST_F(MaterialStateTest, LoadingLogsTheFourEmptyVertexSlotsEveryTime) {
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    const std::string text = m_log.Text();
    for (unsigned slot = 0; slot < 16; ++slot) {
      // Judging by the formats in the program choice test, a slot is a sum: 0x40 adds 1, 0x100
      // adds 2, 0x10 adds 4, and 0x200 adds 8 together with the 2. Slots 8, 9, 12 and 13 have the
      // 8 without the 2, so none of those formats leads to them.
      const bool empty = slot == 8 || slot == 9 || slot == 12 || slot == 13;
      const std::string line = "Error: Failed to load vs[" + std::to_string(slot) + "] shader.\n";
      EXPECT_EQ(Count(text, line), empty ? static_cast<size_t>(load) : 0u) << line;
      EXPECT_EQ(m_d->MaterialVertexProgram(static_cast<int>(slot)) != nullptr, !empty) << slot;
    }
    EXPECT_EQ(Count(text, "Failed to load fs["), 0u) << text;
    for (int n = 0; n < CDirectX::kMaterialPixelPrograms; ++n) EXPECT_NE(m_d->MaterialPixelProgram(n), nullptr) << n;
    // The device objects again: the programs are made anew, not added.
    const size_t effects = m_d->EffectCount();
    m_d->CloseDisplay();
    ASSERT_EQ(m_d->SetMode(0, "Kessaran Online"), 1) << m_log.Text();
    if (load == 1) {
      EXPECT_EQ(m_d->EffectCount(), effects);
    }
  }
}

TEST_F(MaterialStateTest, TheProgramsDeclareTheirParametersAndTextureStages) {
  const char* vertexNames[] = {"mvp",           "mv",         "texmat",      "diffuseMaterial", "specularMaterial",
                               "illumMaterial", "light0VecV", "light0color", "light1VecV",      "light1color",
                               "ambientcolor",  "foginfo"};
  // These are the filled slots that contain the 4, the part that format bit 0x10 adds. Their
  // programs do lighting and therefore declare more parameters.
  const int lit[] = {4, 5, 6, 7, 14, 15};
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 14, 15}) {
    SCOPED_TRACE(slot);
    const bool normal = std::count(std::begin(lit), std::end(lit), slot) != 0;
    auto* e = static_cast<D3DEffect*>(m_d->MaterialVertexProgram(slot));
    ASSERT_NE(e, nullptr);
    // The lit programs have six more parameters of 16 bytes each, handles 5 to 10, so 240 + 96 =
    // 336. The fog parameter is the last 16 bytes in both layouts, which puts it at 320 or 224.
    EXPECT_EQ(e->ConstantBufferDesc().ByteWidth, normal ? 336u : 240u);
    for (int k = 0; k < CDirectX::kMaterialVertexHandles; ++k) {
      const bool declared = normal || !(k >= 5 && k <= 10);
      EXPECT_EQ(m_d->MaterialVertexHandle(slot, k).index >= 0, declared) << vertexNames[k];
    }
    EXPECT_EQ(m_d->MaterialVertexHandle(slot, 11).index, normal ? 320 : 224);
  }
  // Slots without a program must still have their handles set to -1, so that code which tests an
  // index before writing a constant finds nothing to write.
  for (int slot : {8, 9, 12, 13})
    for (int k = 0; k < CDirectX::kMaterialVertexHandles; ++k) {
      EXPECT_EQ(m_d->MaterialVertexHandle(slot, k).index, -1);
      EXPECT_EQ(m_d->MaterialVertexHandle(slot, k).fogIndex, -1);
    }
  for (int n = 0; n < CDirectX::kMaterialPixelPrograms; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(m_d->MaterialPixelHandle(n, 0).index, 16);  // lightvecO
    EXPECT_EQ(m_d->MaterialPixelHandle(n, 1).index, 0);   // SomeColor
    EXPECT_EQ(m_d->MaterialPixelHandle(n, 2).index, 32);  // FogColor
    for (int k = 0; k < 4; ++k) {
      // Below 16 the program number is a mask of its texture stages: program 9 is binary 1001 and
      // samples stages 0 and 3. From 16 on the number is no mask; stage 0 is present in each, with
      // stage 2 added for 17 and stage 3 for 19 and 20.
      bool has = n < 16 ? ((n >> k) & 1) != 0 : k == 0;
      if ((n == 17 && k == 2) || ((n == 19 || n == 20) && k == 3)) has = true;
      EXPECT_EQ(m_d->MaterialPixelHandle(n, 3 + k).index, has ? k : -1) << "texture" << k;
    }
  }
}

TEST_F(MaterialStateTest, ProgramChoiceFollowsTexturesSettingsFlagsAndFormat) {
  // A null slot and a texture without a handle are different inputs. With base and bump loaded, a
  // null environment gives 3, a loaded one gives 7, but one without a handle gives 1: it takes the
  // bump map out as well. A base without a handle still counts as a base.
  SuperTexture loaded, unloaded;
  loaded.handle = FakeHandle();
  SuperTexture* L = &loaded;
  SuperTexture* U = &unloaded;
  const float white[4] = {1, 1, 1, 1};
  const struct {
    const char* what;
    SuperTexture* textures[4];
    uint32_t flags;
    float exponent;
    bool whiteDiffuse;
    int32_t type;
    uint32_t format;
    int pixel;
    int slot;
  } cases[] = {
      {"base only, white, exponent 0, strip 0x142", {U, nullptr, nullptr, nullptr}, 0, 0, true, 5, 0x142, 21, 3},
      {"the same lit by normals stays 1", {L, nullptr, nullptr, nullptr}, 0, 0, true, 5, 0x152, 1, 7},
      {"the same as points has no normals to light", {L, nullptr, nullptr, nullptr}, 0, 0, true, 0, 0x152, 21, 7},
      {"a specular exponent keeps 1", {L, nullptr, nullptr, nullptr}, 0, 8, true, 5, 0x142, 1, 3},
      {"a coloured diffuse keeps 1", {L, nullptr, nullptr, nullptr}, 0, 0, false, 5, 0x142, 1, 3},
      {"bump with an unloaded environment", {L, L, U, nullptr}, 0, 0, false, 5, 0x112, 1, 6},
      {"bump with a loaded environment", {L, L, L, nullptr}, 0, 0, false, 5, 0x112, 7, 6},
      {"bump with no environment", {L, L, nullptr, nullptr}, 0, 0, false, 5, 0x112, 3, 6},
      {"illumination", {nullptr, nullptr, nullptr, L}, 0, 0, false, 5, 0x2, 8, 0},
      {"0x200", {L, nullptr, nullptr, nullptr}, 0x200, 0, false, 5, 0x102, 16, 2},
      {"0x200 with illumination", {L, nullptr, nullptr, L}, 0x200, 0, false, 5, 0x102, 20, 2},
      {"0x1000", {L, nullptr, nullptr, nullptr}, 0x1000, 0, false, 5, 0x102, 18, 2},
      {"0x1000 with illumination", {L, nullptr, nullptr, L}, 0x1000, 0, false, 5, 0x102, 19, 2},
      {"two sets", {L, nullptr, U, nullptr}, 0, 0, false, 6 | 0x2000, 0x252, 17, 15},
      {"two sets and 0x1000", {L, nullptr, U, nullptr}, 0x1000, 0, false, 6 | 0x2000, 0x242, 18, 11},
      {"no textures", {nullptr, nullptr, nullptr, nullptr}, 0, 0, true, 5, 0x42, 0, 1},
      {"second set", {nullptr, nullptr, nullptr, nullptr}, 0, 0, true, 5, 0x212, 0, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SuperMaterial m;
    for (int i = 0; i < 4; ++i) m.textures[i] = c.textures[i];
    m.flags = c.flags;
    m.specularExponent = c.exponent;
    if (c.whiteDiffuse) std::copy(std::begin(white), std::end(white), m.diffuse);
    TestPrimitive p(c.type, 4);
    const rastermill::DynamicBuffer stream = rastermill::DynamicBuffer::VertexStream(32, c.format, 0);
    // The call returns the pixel program, records the vertex slot and binds both effects. The slot
    // follows the stream's format alone, while the pixel program also depends on the primitive
    // type: points with format 0x152 keep slot 7 but get 21 instead of 1.
    EXPECT_EQ(m_d->ChooseMaterialPrograms(&m, p.get(), &stream), c.pixel);
    EXPECT_EQ(m_d->ChosenVertexSlot(), c.slot);
    EXPECT_EQ(m_d->BoundPixelEffect(), m_d->MaterialPixelProgram(c.pixel));
    EXPECT_EQ(m_d->BoundVertexEffect(), m_d->MaterialVertexProgram(c.slot));
  }
  // Settings turn the maps off.
  SuperMaterial m;
  m.textures[0] = L;
  m.textures[1] = L;
  m.textures[2] = L;
  m.textures[3] = L;
  TestPrimitive p(5, 4);
  const rastermill::DynamicBuffer stream = rastermill::DynamicBuffer::VertexStream(32, 0x112, 0);
  EXPECT_EQ(m_d->ChooseMaterialPrograms(&m, p.get(), &stream), 15);
  // Turning the environment map off removes the bump map too, just as an environment without a
  // handle does: 15 loses 4 and 2 and becomes 9. The illumination map then takes away the 8,
  // leaving 1 for the base.
  m_d->SetOption(2, 0);  // envmap
  EXPECT_EQ(m_d->ChooseMaterialPrograms(&m, p.get(), &stream), 9);
  m_d->SetOption(1, 0);  // illummap
  m_d->SetOption(0, 0);  // bumpmap
  EXPECT_EQ(m_d->ChooseMaterialPrograms(&m, p.get(), &stream), 1);
  // No material: the driver's white one, which has no textures.
  const rastermill::DynamicBuffer colour = rastermill::DynamicBuffer::VertexStream(16, 0x42, 0);
  EXPECT_EQ(m_d->ChooseMaterialPrograms(nullptr, p.get(), &colour), 0);
}

// A 4x4 texture of the image format, every texel the same bytes.
GKGLTexture* SolidTexture(CDirectX* d, int32_t format, uint8_t alpha) {
  // Four by four texels of 4 bytes make the 64 bytes allocated. Both formats used by the callers
  // are stored with 32 bits per texel, so the fourth byte is written even for GIMAGE_888, where it
  // is not alpha. The caller frees the returned handle with FreeTexture.
  GImage image;
  image.format = format;
  image.bitsPerPixel = 32;
  image.shift = 2;
  image.width = image.height = 4;
  image.ptr = std::malloc(64);
  for (int i = 0; i < 16; ++i) {
    const uint8_t texel[4] = {40, 80, 120, alpha};
    std::memcpy(static_cast<uint8_t*>(image.ptr) + 4 * i, texel, 4);
  }
  return d->CreateTexture(&image, 0);
}

// When a draw's colour is sure to be black and its alpha does not come from a texture, sampling
// can't alter the result and program 0 takes over. Any doubt keeps the textured program: an
// unknown handle, vertex colours in an unlit draw, or a base format with alpha, even though every
// alpha in that texture is 255.
TEST_F(MaterialStateTest, ABlackDrawWhoseTexturesCannotChangeItIsDrawnWithoutThem) {
  SuperTexture opaque, alpha, unknown, empty;
  opaque.handle = SolidTexture(m_d, GIMAGE_888, 0);
  alpha.handle = SolidTexture(m_d, GIMAGE_8888, 255);
  ASSERT_NE(opaque.handle, nullptr);
  ASSERT_NE(alpha.handle, nullptr);
  unknown.handle = FakeHandle();
  SuperTexture *X = &opaque, *A = &alpha, *K = &unknown, *E = &empty;
  GKLight light;
  light.m_pos = {0, 0, -1};
  // The driver is given the address of the light, and the loop below changes the colour through
  // the local variable without adding it again. The light must therefore outlive its registration,
  // which ends with RemoveLight.
  ASSERT_EQ(m_d->AddLight(&light), 0);
  const struct {
    const char* what;
    SuperTexture* textures[4];
    uint32_t flags;
    float diffuse;
    float selfIllumination;
    float ambient;
    float lightColour;  // light 0 on with this red, or off when negative
    uint32_t format;
    int pixel;
  } cases[] = {
      {"lit grey, lights off, no ambient, base without alpha", {X}, 0, 0.5f, 0, 0, -1, 0x112, 0},
      {"the same with a light on whose colour is black", {X}, 0, 0.5f, 0, 0, 0, 0x112, 0},
      {"a base whose alpha is read", {A}, 0, 0.5f, 0, 0, -1, 0x112, 1},
      {"a base the driver does not know", {K}, 0, 0.5f, 0, 0, -1, 0x112, 1},
      {"an empty base slot shows white", {E}, 0, 0.5f, 0, 0, -1, 0x112, 0},
      {"a light on", {X}, 0, 0.5f, 0, 0, 0.25f, 0x112, 1},
      {"ambient light", {X}, 0, 0.5f, 0, 0.2f, -1, 0x112, 1},
      {"ambient light on a black diffuse", {X}, 0, 0, 0, 0.2f, -1, 0x112, 0},
      {"self-illumination", {X}, 0, 0.5f, 0.5f, 0, -1, 0x112, 1},
      {"unlit black", {X}, 0, 0, 0, 0.2f, -1, 0x102, 0},
      {"unlit grey", {X}, 0, 0.5f, 0, 0, -1, 0x102, 1},
      {"unlit vertex colours", {X}, 0, 0, 0, 0, -1, 0x142, 1},
      {"a tinted base: alpha from the vertex colour", {A}, 0x1000, 0.5f, 0, 0, -1, 0x112, 0},
      {"a bump map alone", {nullptr, A}, 0, 0.5f, 0, 0, -1, 0x112, 0},
      {"an illumination map adds light", {X, nullptr, nullptr, X}, 0, 0.5f, 0, 0, -1, 0x112, 9},
      {"a program without textures already", {}, 0, 0.5f, 0, 0, -1, 0x112, 0},
  };
  TestPrimitive p(5, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SuperMaterial m;
    for (int i = 0; i < 4; ++i) m.textures[i] = c.textures[i];
    m.flags = c.flags;
    for (int i = 0; i < 3; ++i) m.diffuse[i] = c.diffuse;
    // Alpha is 0.5 in every case, including those that drop their textures, so only the colour has
    // to be black for the rule to apply.
    m.diffuse[3] = 0.5f;
    m.selfIllumination = c.selfIllumination;
    m_d->SetAmbientColor(c.ambient, c.ambient, c.ambient);
    // A negative value in the table means the light is off; it is raised to 0 so that no negative
    // colour reaches the light.
    light.m_lightcolor[0] = std::max(c.lightColour, 0.0f);
    m_d->EnableLight(0, c.lightColour >= 0 ? 1 : 0);
    const rastermill::DynamicBuffer stream = rastermill::DynamicBuffer::VertexStream(32, c.format, 0);
    m_d->SetMaterialParameters(&m, p.get(), &stream);
    EXPECT_EQ(m_d->ChosenPixelProgram(), c.pixel);
    EXPECT_EQ(m_d->BoundPixelEffect(), m_d->MaterialPixelProgram(c.pixel));
  }
  m_d->RemoveLight(0);
  m_d->FreeTexture(opaque.handle);
  m_d->FreeTexture(alpha.handle);
}

// Four floats of a program's constants.
std::array<float, 4> Constant(GKGLEffect* effect, uint32_t offset) {
  // The offset is in bytes into the effect's own copy of its constants and is not checked, so 16
  // bytes must remain after it. The cast holds only for effects made by this driver.
  std::array<float, 4> v{};
  std::memcpy(v.data(), static_cast<D3DEffect*>(effect)->Constants() + offset, sizeof v);
  return v;
}

TEST_F(MaterialStateTest, ParametersComeFromTheMaterialTransformFogAndLights) {
  SuperMaterial m;
  m.diffuse[0] = 0.5f;
  m.specular[0] = 0.25f;
  m.specularExponent = 12;
  m.selfIllumination = 0.5f;
  m.extra[1] = 0.75f;
  m.flags = 0;
  GKLight light;
  light.m_pos = {3, 4, 0};
  light.m_lightcolor[0] = 0.125f;
  ASSERT_EQ(m_d->AddLight(&light), 0);
  m_d->SetAmbientColor(0.1f, 0.2f, 0.3f);
  const float fogColour[4] = {0.5f, 0.25f, 0.125f, 1};
  m_d->SetFogColor(fogColour);
  // A view that turns x into y: (3, 4, 0) becomes (-4, 3, 0) in view space.
  Matrix4 view{};
  view.m[0][1] = -1;
  view.m[1][0] = 1;
  view.m[2][2] = 1;
  view.m[3][3] = 1;
  m_d->SetViewMatrix(&view);
  // A texture stack with scale and translation.
  m_d->SelectMatrixStack(0);
  const Float3 scale{2, 3, 1};
  m_d->Scale(&scale);
  // Going back to stack -1 keeps later matrix calls from changing the texture stack, whose scale
  // must still be there when the parameters are written.
  m_d->SelectMatrixStack(-1);
  TestPrimitive p(5, 4);
  // Format 0x12 has the normals bit and neither colours nor texture coordinates, so it selects
  // vertex slot 4, whose lit layout contains all offsets read below. A material without textures
  // gives pixel program 0.
  const rastermill::DynamicBuffer stream = rastermill::DynamicBuffer::VertexStream(24, 0x12, 0);
  m_d->SetMaterialParameters(&m, p.get(), &stream);
  GKGLEffect* vs = m_d->MaterialVertexProgram(4);
  GKGLEffect* ps = m_d->MaterialPixelProgram(0);
  ASSERT_EQ(m_d->BoundVertexEffect(), vs);
  const auto expect4 = [](std::array<float, 4> got, std::array<float, 4> want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
  };
  expect4(Constant(vs, 128), {2, 0, 0, 0});  // texmat rows
  expect4(Constant(vs, 144), {0, 3, 0, 0});
  // Only red was set, so the green 0.6 is the material's default. The constant at 224 is this
  // colour times the self-illumination: 0.5 x 0.5 = 0.25 and 0.6 x 0.5 = 0.3.
  expect4(Constant(vs, 192), {0.5f, 0.6f, 0, 1});
  expect4(Constant(vs, 208), {0.25f, 0, 0, 12});
  expect4(Constant(vs, 224), {0.25f, 0.3f, 0, 0});
  // The vertex program gets the light's position in view space at full length, (-4, 3, 0). The
  // pixel program gets it without the view transform and normalised: (3, 4, 0) / 5 = (0.6, 0.8,
  // 0).
  expect4(Constant(vs, 240), {-4, 3, 0, 0});
  expect4(Constant(vs, 256), {0.125f, 0, 0, 0});
  expect4(Constant(vs, 272), {0, -1, 0, 0});  // no light 1
  expect4(Constant(vs, 288), {0, 0, 0, 0});
  expect4(Constant(vs, 304), {0.1f, 0.2f, 0.3f, 0});
  // With fog off, start is 0 and both end and the last factor are a million. With fog on, the
  // fourth value is 1 / (end - start), here 1 / (300 - 100).
  expect4(Constant(vs, 320), {0, 0, 1000000, 1000000});
  expect4(Constant(ps, 0), {0, 0.75f, 0, 1});
  expect4(Constant(ps, 16), {0.6f, 0.8f, 0, 0});  // object space, normalised
  expect4(Constant(ps, 32), {0.5f, 0.25f, 0.125f, 1});

  // Fog on; self-illumination 1 and the additive bit.
  m_d->EnableFog(1);
  m_d->SetFogDensity(0.5f);
  m_d->SetFogStart(100);
  m_d->SetFogEnd(300);
  m.selfIllumination = 1.0f;
  m.flags = 0x2;
  m_d->EnableLight(0, 0);
  m_d->SetMaterialParameters(&m, p.get(), &stream);
  expect4(Constant(vs, 320), {0.5f, 100, 300, 1.0f / 200});
  expect4(Constant(vs, 192), {0, 0, 0, 1});
  // A light that is switched off leaves the same default as one that was never added: the
  // direction (0, -1, 0), in the vertex and in the pixel constants.
  expect4(Constant(vs, 240), {0, -1, 0, 0});
  expect4(Constant(ps, 32), {0, 0, 0, 0});
  expect4(Constant(ps, 16), {0, -1, 0, 0});
  m_d->RemoveLight(0);
}

using DrawVBTest = MaterialTest;

TEST_F(DrawVBTest, WithoutBuffersThePrimitiveGoesToDrawPrimitive) {
  TestPrimitive p(5, 4);
  SuperMaterial own;
  p->material = &own;
  m_d->DrawVB(nullptr, nullptr, p.get(), 1);
  EXPECT_EQ(m_d->ImmediateRequests(), 1u);
  EXPECT_EQ(m_d->LastImmediatePrimitive(), p.get());
  // The primitive's material became current, since none was.
  EXPECT_EQ(m_d->CurrentMaterial(), &own);
  // A null primitive is ignored and not passed on, so the request count stays at 1.
  m_d->DrawVB(nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(m_d->ImmediateRequests(), 1u);
}

TEST_F(DrawVBTest, IndexedPrimitivesGoThroughTheIndexRingAndCountTriangles) {
  const ColourVertex quad[4] = {{-1, -1, 0.5f, {255, 0, 0, 255}},
                                {-1, 1, 0.5f, {255, 0, 0, 255}},
                                {1, -1, 0.5f, {255, 0, 0, 255}},
                                {1, 1, 0.5f, {255, 0, 0, 255}}};
  GKGLVB* vb = Buffer(0x42, 16, quad, sizeof quad);
  ASSERT_NE(vb, nullptr);
  TestPrimitive p(6, 4, {0, 1, 2, 2, 1, 3});
  // Tracing starts after BeginScene, so the device calls made until then don't enter the counts.
  ASSERT_EQ(m_d->BeginScene(), 1);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  // The ring's position counts indices, not bytes: the six indices of this primitive move it by 6,
  // and the locked range begins where the ring stood before.
  const uint32_t before = m_d->IndexRing().Position();
  m_d->DrawVB(vb, nullptr, p.get(), 3);
  EXPECT_EQ(m_d->IndexRing().Position(), before + 6);
  EXPECT_EQ(m_d->IndexRing().LockStart(), before);
  EXPECT_EQ(kd3d11::TraceCount("DrawIndexedInstanced"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("IASetIndexBuffer"), 1u);
  EXPECT_EQ(m_d->GetTriangleCount(), 6);  // 6 / 3 x 3 instances
  EXPECT_EQ(m_d->GetVertexCount(), 12);
  EXPECT_EQ(m_d->GetDrawCount(), 1);
  EXPECT_EQ(m_d->ChosenPixelProgram(), 0);
  EXPECT_EQ(m_d->ChosenVertexSlot(), 1);

  // The same draw again with nothing changed: only the index upload, the
  // constant upload and the draw.
  kd3d11::ClearTrace();
  m_d->DrawVB(vb, nullptr, p.get(), 1);
  std::vector<std::string> calls;
  // Searching backwards from position 0 can match only at the start, so this drops the entries
  // that begin with "gl".
  for (const std::string& e : kd3d11::TraceEntries())
    if (e.rfind("gl", 0) != 0) calls.push_back(e);
  EXPECT_EQ(kd3d11::TraceCount("DrawIndexedInstanced"), 1u);
  for (const char* state : {"IASetVertexBuffers", "IASetIndexBuffer", "IASetPrimitiveTopology", "IASetInputLayout",
                            "VSSetShader", "PSSetShader", "VSSetConstantBuffers", "PSSetConstantBuffers", "RSSetState",
                            "OMSetBlendState", "OMSetDepthStencilState"})
    EXPECT_EQ(kd3d11::TraceCount(state), 0u) << state;
  std::string all;
  for (const std::string& c : calls) all += c + " ";
  SCOPED_TRACE(all);
  EXPECT_EQ(m_d->GetTriangleCount(), 8);

  // A non-indexed strip from the buffer.
  TestPrimitive strip(5, 4);
  kd3d11::ClearTrace();
  m_d->DrawVB(vb, nullptr, strip.get(), 2);
  EXPECT_EQ(kd3d11::TraceCount("DrawInstanced"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("IASetPrimitiveTopology"), 1u);
  EXPECT_EQ(m_d->GetTriangleCount(), 16);
}

TEST_F(DrawVBTest, ScreenSpaceAndUndrawableTypesDrawNothing) {
  const ColourVertex quad[4] = {};
  GKGLVB* vb = Buffer(0x42, 16, quad, sizeof quad);
  ASSERT_NE(vb, nullptr);
  ASSERT_EQ(m_d->BeginScene(), 1);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  for (int32_t type : {5 | kPrimScreenSpace, 5 | kPrimScreenSpace2, 1, 4, 8}) {
    TestPrimitive p(type, 4);
    m_d->DrawVB(vb, nullptr, p.get(), 1);
  }
  // An index buffer without vertices, and instance counts below 1.
  TestPrimitive strip(5, 4);
  GKGLIB* ib = m_d->CreateIB(12, 2, 0);
  m_d->DrawVB(nullptr, ib, strip.get(), 1);
  m_d->DrawVB(vb, nullptr, strip.get(), 0);
  m_d->DrawVB(vb, nullptr, strip.get(), -1);
  // Vertices or indices past the buffers' ends.
  TestPrimitive five(5, 5);
  m_d->DrawVB(vb, nullptr, five.get(), 1);
  TestPrimitive outside(6, 4, {0, 1, 4});
  m_d->DrawVB(vb, nullptr, outside.get(), 1);
  TestPrimitive nine(6, 4, {0, 1, 2, 0, 1, 2, 0, 1, 2});
  m_d->DrawVB(vb, ib, nine.get(), 1);
  EXPECT_EQ(kd3d11::TraceCount("DrawInstanced"), 0u);
  EXPECT_EQ(kd3d11::TraceCount("DrawIndexedInstanced"), 0u);
  EXPECT_EQ(m_d->GetDrawCount(), 0);
  // Refused draws must not fall back to the immediate path either, which is taken only when both
  // buffers are null.
  EXPECT_EQ(m_d->ImmediateRequests(), 0u);
}

TEST_F(DrawVBTest, AnIndexBufferDrawsIndexedAndSetMaterialNullLetsThePrimitiveMaterialIn) {
  const ColourVertex quad[4] = {};
  GKGLVB* vb = Buffer(0x42, 16, quad, sizeof quad);
  GKGLIB* ib = m_d->CreateIB(12, 4, 0);
  ASSERT_TRUE(vb && ib);
  SuperMaterial first, second;
  // These flags differ from the 0 that the first material applies, so the last check would see
  // 0x21 if DrawVB applied the material's state instead of just making it current.
  second.flags = 0x21;
  EXPECT_EQ(m_d->SetMaterial(&first), 0);
  TestPrimitive p(6, 4, {0, 1, 2});
  p->material = &second;
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  // A current material takes precedence over the primitive's own. Only after SetMaterial(nullptr)
  // does the same draw make the primitive's material current.
  m_d->DrawVB(vb, ib, p.get(), 1);
  EXPECT_EQ(m_d->CurrentMaterial(), &first);
  EXPECT_EQ(kd3d11::TraceCount("DrawIndexedInstanced"), 1u);
  EXPECT_EQ(m_d->IndexRing().Position(), 0u) << "the ring is not used";
  EXPECT_EQ(m_d->SetMaterial(nullptr), -1);
  m_d->DrawVB(vb, ib, p.get(), 1);
  EXPECT_EQ(m_d->CurrentMaterial(), &second);
  // Only recorded: the blend flags stay those last set.
  EXPECT_EQ(m_d->BlendFlags(), 0);
}

}  // namespace
}  // namespace rmtest
