// Shader effects made from bundles: the create, bind and free slots, the
// parameters and their constants, input layouts, texture stages and the
// built-in effects.
#include <cstring>

#include "drivers64/rastermill/effect.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::D3DEffect;

std::string Container(const shaderbundle::Section& s) { return shaderbundle::BuildContainer(s); }

// The log text after the time stamp that a result code is written behind.
std::string AfterStamp(const std::string& text) {
  // Text without a stamp comes back whole, so unstamped messages and an empty log can be compared
  // in the same way as stamped ones.
  const size_t stamp = text.find("] ");
  return stamp == std::string::npos ? text : text.substr(stamp + 2);
}

// Runs each test on a driver with a mode set, so its built-in effects already exist. Counts of
// effects are therefore taken relative to a starting value, or after everything has been freed.
class EffectTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // ASSERT and skip leave only the base SetUp, so the outcome is checked before a driver is
    // made.
    if (HasFatalFailure() || IsSkipped()) return;
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
  }

  D3DEffect* Vertex(const std::string& bundle, int32_t format = 0) {
    // The cast isn't checked at run time, but a refused bundle's null stays null through it.
    return static_cast<D3DEffect*>(m_d->CreateVertexEffect(bundle.data(), static_cast<int32_t>(bundle.size()), format));
  }
  D3DEffect* Pixel(const std::string& bundle) {
    return static_cast<D3DEffect*>(m_d->CreatePixelEffect(bundle.data(), static_cast<int32_t>(bundle.size())));
  }
  // A vertex effect of the test shader with the given table.
  D3DEffect* VertexWithTable(uint32_t byteWidth, uint32_t cpuAccess, const std::vector<BodyParameter>& table) {
    // Only the table, the byte width and the access flags vary; the shader inside is the same each
    // time, so a table may name parameters that the shader doesn't have.
    return Vertex(VertexSection(SectionBody(byteWidth, cpuAccess, table, Container(TestVertexShader()))));
  }
  GKGLEffectHandle Handle(GKGLEffect* effect, const char* name) {
    GKGLEffectHandle h;
    // The answer is dropped because a name that isn't found leaves index -1, which the tests check
    // where it matters.
    effect->GetParameterByName(name, &h);
    return h;
  }

  CDirectX* m_d = nullptr;
};

TEST_F(EffectTest, OneBundleWithBothSectionsYieldsAVertexAndAPixelEffect) {
  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestVertexShader(), TestPixelShader()}, bundle, error)) << error;
  // The driver already lists its own effects, so the test counts from here.
  const size_t before = m_d->EffectCount();
  m_log.Clear();
  D3DEffect* vs = Vertex(bundle, 0x42);
  D3DEffect* ps = Pixel(bundle);
  ASSERT_NE(vs, nullptr) << m_log.Text();
  ASSERT_NE(ps, nullptr) << m_log.Text();
  EXPECT_EQ(m_log.Text(), "");
  EXPECT_EQ(m_d->EffectCount(), before + 2);
  EXPECT_NE(vs->VertexShader(), nullptr);
  EXPECT_EQ(vs->PixelShader(), nullptr);
  EXPECT_EQ(vs->VertexFormat(), 0x42);
  EXPECT_NE(ps->PixelShader(), nullptr);
  EXPECT_EQ(ps->VertexShader(), nullptr);
  // Each reads its own section's table and has its own buffer.
  EXPECT_EQ(Handle(vs, "tint").index, 64);
  // The pixel section's table has no tint, so finding 64 here would mean that the vertex table had
  // been read.
  EXPECT_EQ(Handle(ps, "tint").index, -1);
  EXPECT_EQ(Handle(ps, "texture2").index, 2);
  // The tint at offset 64 takes 16 bytes, which gives the 80.
  EXPECT_EQ(vs->ConstantBufferDesc().ByteWidth, 80u);
  EXPECT_EQ(vs->ConstantBufferDesc().Usage, D3D11_USAGE_DYNAMIC);
  EXPECT_EQ(vs->ConstantBufferDesc().CPUAccessFlags, static_cast<UINT>(D3D11_CPU_ACCESS_WRITE));
  EXPECT_NE(vs->ConstantBuffer(), nullptr);
  EXPECT_EQ(ps->ConstantBufferDesc().ByteWidth, 16u);
  EXPECT_NE(ps->Section(), vs->Section());
  // The effect's own copy of the constants has to start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vs->Constants()) % 16, 0u);
  EXPECT_FALSE(vs->Dirty());
}

TEST_F(EffectTest, BundlesWithoutAUsableSectionMakeNoEffect) {
  const std::string vsContainer = Container(TestVertexShader());
  const size_t before = m_d->EffectCount();
  // Each row gives a bundle and the exact log text expected after the stamp. A refused vertex
  // shader is logged with its result code, while a refused pixel shader leaves the log empty.
  const struct {
    const char* what;
    bool vertex;
    std::string bundle;
    const char* logged;
  } cases[] = {
      {"no section", true, "nothing here", ""},
      {"source text", true, "//HLSLVSxfloat4 main() : SV_POSITION { return 0; }//end HLSLVS", ""},
      {"no end marker", true, "//HLSLVSc" + SectionBody(0, 0, {}, vsContainer),
       "failed to find end of shader '//HLSLVS'\n"},
      // Bytecode of another kind fails the layer's container check.
      {"foreign vertex bytecode", true, VertexSection(SectionBody(0, 0, {}, "DXBC\x01\x02\x03\x04 foreign")),
       "shaders(168) : 0x80070057\n"},
      {"no vertex container", true, VertexSection(SectionBody(0, 0, {}, "")), "shaders(168) : 0x80070057\n"},
      {"a pixel shader in a vertex section", true, VertexSection(SectionBody(0, 0, {}, Container(TestPixelShader()))),
       "shaders(168) : 0x80070057\n"},
      {"foreign pixel bytecode", false, PixelSection(SectionBody(0, 0, {}, "DXBC\x01\x02\x03\x04 foreign")), ""},
      {"no pixel container", false, PixelSection(SectionBody(0, 0, {}, "")), ""},
      {"a vertex shader in a pixel section", false, PixelSection(SectionBody(0, 0, {}, vsContainer)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_log.Clear();
    EXPECT_EQ(c.vertex ? static_cast<GKGLEffect*>(Vertex(c.bundle)) : Pixel(c.bundle), nullptr);
    EXPECT_EQ(AfterStamp(m_log.Text()), c.logged);
    // A failed creation must not leave a half-made effect in the driver's list.
    EXPECT_EQ(m_d->EffectCount(), before);
  }
  // Null data, a negative size and a size one byte short of the section are each refused, although
  // the bytes in the last two cases are good.
  EXPECT_EQ(m_d->CreateVertexEffect(nullptr, 10, 0), nullptr);
  const std::string good = VertexSection(SectionBody(0, 0, {}, vsContainer));
  EXPECT_EQ(m_d->CreateVertexEffect(good.data(), -5, 0), nullptr);
  EXPECT_EQ(m_d->CreateVertexEffect(good.data(), static_cast<int32_t>(good.size()) - 1, 0), nullptr);
}

TEST_F(EffectTest, TheShaderExtensionFollowsTheFeatureLevel) {
  EXPECT_STREQ(m_d->GetShaderExtension(), ".hlsl11");
  // MakeDriver constructs the new driver before it lets go of the old one, so without this two
  // drivers would share the window for a moment. From here on m_d points to a destroyed driver.
  DestroyDriver();
  for (const auto& [level, extension] :
       {std::pair{D3D_FEATURE_LEVEL_9_3, ".hlsl"}, std::pair{D3D_FEATURE_LEVEL_10_0, ".hlsl11"}}) {
    // The probe at construction asks for level 10.0 or above; the device
    // of the mode takes what the machine offers.
    kd3d11::ResetConfig();
    CDirectX* driver = MakeDriver();
    kd3d11::Config config = kd3d11::GetConfig();
    // The cap has to come after construction, whose probe needs level 10.0, and before SetMode,
    // which creates the device under it.
    config.featureLevelCap = level;
    kd3d11::SetConfig(config);
    ASSERT_EQ(driver->SetMode(0, "level"), 1);
    EXPECT_EQ(driver->FeatureLevel(), level);
    EXPECT_STREQ(driver->GetShaderExtension(), extension);
    DestroyDriver();
  }
}

TEST_F(EffectTest, BindingChoosesTheEffectsAndMakesNoDirect3DCall) {
  GKGLEffect* vs = m_d->BuiltinEffect(1);
  GKGLEffect* ps = m_d->BuiltinEffect(5);
  ASSERT_TRUE(vs && ps);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  m_d->BindVertexEffect(vs);
  m_d->BindPixelEffect(ps);
  EXPECT_EQ(m_d->BoundVertexEffect(), vs);
  EXPECT_EQ(m_d->BoundPixelEffect(), ps);
  // Binding only records the choice; an empty trace shows that the context isn't touched at this
  // point.
  EXPECT_TRUE(kd3d11::TraceEntries().empty());
  m_d->BindVertexEffect(nullptr);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);

  // With shaders off nothing is bound or made.
  m_d->Settings().shaders = 0;
  m_d->BindVertexEffect(vs);
  m_d->BindPixelEffect(ps);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);
  // The pixel effect was still bound before this call, so null shows that binding with shaders off
  // clears the old choice instead of leaving it.
  EXPECT_EQ(m_d->BoundPixelEffect(), nullptr);
  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestVertexShader(), TestPixelShader()}, bundle, error)) << error;
  EXPECT_EQ(Vertex(bundle), nullptr);
  EXPECT_EQ(Pixel(bundle), nullptr);
  // Turned on again, since the next part needs a bind that takes effect.
  m_d->Settings().shaders = 1;

  // Something that is not one of the driver's effects is not bound.
  m_d->BindVertexEffect(vs);
  // This effect lives on the test's stack and was never listed by the driver. Binding it leaves
  // the earlier choice in place, unlike binding null, which clears it.
  D3DEffect stranger(rastermill::ComRef<ID3D11VertexShader>{}, nullptr, nullptr);
  m_d->BindVertexEffect(&stranger);
  EXPECT_EQ(m_d->BoundVertexEffect(), vs);
}

TEST_F(EffectTest, SettersCompareBeforeCopyingAndUploadOnlyWhatChanged) {
  // The table holds a duplicate name and an offset above 16 bits to show how entries are read: the
  // first tint wins, and 65544 = 65536 + 8 comes back as 8.
  D3DEffect* e = VertexWithTable(80, 0, {{"mvp", 0}, {"tint", 64}, {"tint", 16}, {"far", 65544}});
  ASSERT_NE(e, nullptr);
  const GKGLEffectHandle tint = Handle(e, "tint");
  const GKGLEffectHandle mvp = Handle(e, "mvp");
  EXPECT_EQ(tint.index, 64);  // the first of the two
  EXPECT_EQ(tint.fogIndex, -1);
  EXPECT_EQ(Handle(e, "far").index, 8);

  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  ID3D11DeviceContext* context = m_d->Context();
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_EQ(e->SetFloat4(&tint, colour, nullptr, 0), 1);
  EXPECT_TRUE(e->Dirty());
  e->UploadConstants(context);
  EXPECT_FALSE(e->Dirty());
  // The same bytes again leave the effect clean, so the upload that follows has nothing to send.
  EXPECT_EQ(e->SetFloat4(&tint, colour, nullptr, 0), 1);
  EXPECT_FALSE(e->Dirty());
  e->UploadConstants(context);
  // Two uploads but one Map: the second found the effect clean.
  EXPECT_EQ(kd3d11::TraceCount("Map"), 1u);
  EXPECT_EQ(std::memcmp(e->Constants() + 64, colour, 16), 0);

  // Matrices are marked dirty without comparing.
  const Matrix4 identity = Matrix4::Identity();
  EXPECT_EQ(e->SetMatrix(&mvp, &identity, nullptr, 0), 1);
  e->UploadConstants(context);
  EXPECT_EQ(e->SetMatrix(&mvp, &identity, nullptr, 0), 1);
  EXPECT_TRUE(e->Dirty());
  e->UploadConstants(context);
  // One Map for the tint and one for each matrix upload, although the second matrix equals the
  // first.
  EXPECT_EQ(kd3d11::TraceCount("Map"), 3u);
}

TEST_F(EffectTest, EachSetterWritesAtItsStride) {
  D3DEffect* e = VertexWithTable(256, 0, {{"base", 16}});
  ASSERT_NE(e, nullptr);
  const GKGLEffectHandle base = Handle(e, "base");
  const float v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The expected offset is the handle's 16 plus element times stride. Float3 steps by 16 bytes
  // although it writes 12, so element 2 lands at 16 + 32 = 48; float2 steps by 8, float by 4, a
  // matrix by 64, and the value setters by the size they are given.
  const struct {
    const char* what;
    int32_t (*set)(D3DEffect*, const GKGLEffectHandle*, const float*, int32_t);
    int32_t element;
    size_t at;
    size_t bytes;
  } cases[] = {
      {"float4",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetFloat4(h, f, nullptr, i);
       },
       1, 16 + 16, 16},
      {"float3",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetFloat3(h, f, nullptr, i);
       },
       2, 16 + 32, 12},
      {"float2",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetFloat2(h, f, nullptr, i);
       },
       3, 16 + 24, 8},
      {"float",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) { return e->SetFloat(h, f, nullptr, i); },
       5, 16 + 20, 4},
      {"matrix",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetMatrix(h, reinterpret_cast<const Matrix4*>(f), nullptr, i);
       },
       1, 16 + 64, 64},
      {"value of 20 bytes",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetValue(h, f, 20, nullptr, i);
       },
       2, 16 + 40, 20},
      {"value array",
       [](D3DEffect* e, const GKGLEffectHandle* h, const float* f, int32_t i) {
         return e->SetValueArray(h, f, 8, nullptr, i);
       },
       4, 16 + 32, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from zeros so that the bytes around the target can be checked.
    const std::vector<uint8_t> zero(256, 0);
    // A handle built by hand at offset 0 lets one SetValue cover the whole 256-byte buffer.
    GKGLEffectHandle whole{0, -1};
    ASSERT_EQ(e->SetValue(&whole, zero.data(), 256, nullptr, 0), 1);
    ASSERT_EQ(c.set(e, &base, v, c.element), 1);
    EXPECT_EQ(std::memcmp(e->Constants() + c.at, v, c.bytes), 0);
    // Catches a setter that writes too much, such as a float3 that also fills the fourth float of
    // its slot.
    for (size_t i = 0; i < 256; ++i)
      if (i < c.at || i >= c.at + c.bytes) {
        ASSERT_EQ(e->Constants()[i], 0) << "byte " << i;
      }
  }
}

TEST_F(EffectTest, WritesOutsideTheBufferAndEffectsWithoutOneAnswerZero) {
  D3DEffect* e = VertexWithTable(80, 0, {{"mvp", 0}, {"tint", 64}, {"past", 96}});
  ASSERT_NE(e, nullptr);
  const GKGLEffectHandle tint = Handle(e, "tint");
  const GKGLEffectHandle past = Handle(e, "past");
  const float f[16] = {};
  EXPECT_EQ(e->SetFloat4(&tint, f, nullptr, 1), 0);  // 64 + 16 + 16 > 80
  EXPECT_EQ(e->SetFloat4(&past, f, nullptr, 0), 0);
  EXPECT_EQ(e->SetFloat4(&tint, f, nullptr, -1), 0);
  // A matrix at 64 would end at 128, past the 80 bytes.
  EXPECT_EQ(e->SetMatrix(&tint, reinterpret_cast<const Matrix4*>(f), nullptr, 0), 0);
  // Checks the range test against wrapping. In 32 bits, 0xFFFFFFF0 * 0x7FFFFFFF wraps to 16, so
  // the write would seem to start at 80 and end at 64, inside the buffer.
  EXPECT_EQ(e->SetValue(&tint, f, 0xFFFFFFF0u, nullptr, 0x7FFFFFFF), 0);
  // Twelve bytes at 64 end at 76, so the shorter write fits where element 1 of a float4 didn't.
  EXPECT_EQ(e->SetFloat3(&tint, f, nullptr, 0), 1);
  EXPECT_EQ(e->SetFloat4(&tint, nullptr, nullptr, 0), 0);
  EXPECT_EQ(e->SetFloat4(nullptr, f, nullptr, 0), 0);
  GKGLEffectHandle unknown;
  // A failed lookup still writes the handle, setting both indices to -1, so it can be tested or
  // passed on and is refused by the setters.
  EXPECT_EQ(e->GetParameterByName("nothing", &unknown), 0);
  EXPECT_EQ(unknown.index, -1);
  EXPECT_EQ(unknown.fogIndex, -1);
  EXPECT_FALSE(e->IsValidHandle(&unknown, nullptr));
  EXPECT_TRUE(e->IsValidHandle(&tint, nullptr));
  EXPECT_EQ(e->SetFloat4(&unknown, f, nullptr, 0), 0);
  GKGLEffectHandle reserved{5, 5};
  // Resets the handle to the same state as a failed lookup.
  e->Reserved11(&reserved);
  EXPECT_EQ(reserved.index, -1);
  EXPECT_EQ(reserved.fogIndex, -1);
  EXPECT_EQ(e->Reserved13(), 0);

  // CPU access flags in the table, or no byte width: no buffer, no values.
  kd3d11::EnableTrace(true);
  // Either condition alone is enough: a full width with access flags set, or no flags with a width
  // of zero.
  for (const auto& [width, cpu] : {std::pair{80u, 0x20000u}, std::pair{0u, 0u}}) {
    SCOPED_TRACE(width);
    D3DEffect* none = VertexWithTable(width, cpu, {{"tint", 64}});
    ASSERT_NE(none, nullptr);
    const GKGLEffectHandle h = Handle(none, "tint");
    // Names still resolve without a buffer, so a valid index doesn't mean that a setter will
    // succeed.
    EXPECT_EQ(h.index, 64);
    EXPECT_EQ(none->ConstantBuffer(), nullptr);
    EXPECT_EQ(none->SetFloat4(&h, f, nullptr, 0), 0);
    EXPECT_EQ(none->SetMatrix(&h, reinterpret_cast<const Matrix4*>(f), nullptr, 0), 0);
    EXPECT_EQ(none->SetValue(&h, f, 4, nullptr, 0), 0);
    EXPECT_EQ(none->SetFloat(&h, f, nullptr, 0), 0);
    kd3d11::ClearTrace();
    none->UploadConstants(m_d->Context());
    // Uploading an effect that has no buffer does nothing and needs no check by the caller.
    EXPECT_EQ(kd3d11::TraceCount("Map"), 0u);
  }
}

TEST_F(EffectTest, SetTextureBindsItsStageOncePerChange) {
  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestPixelShader()}, bundle, error)) << error;
  D3DEffect* e = Pixel(bundle);
  ASSERT_NE(e, nullptr);
  const GKGLEffectHandle stage = Handle(e, "texture2");
  ASSERT_EQ(stage.index, 2);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  EXPECT_EQ(e->SetTexture(&stage, nullptr, 0, nullptr), 1);
  // No texture: the white texture through the default sampler.
  EXPECT_EQ(m_d->StageView(2), m_d->WhiteTexture());
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("PSSetSamplers"), 1u);
  EXPECT_EQ(e->SetTexture(&stage, nullptr, 0, nullptr), 1);
  // Binding directly on the driver goes through the same record of stages as SetTexture, so the
  // repeat is recognised here too and the count stays at 1.
  m_d->BindTexture(2, nullptr);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 1u);
  for (int other = 0; other < CDirectX::kTextureStages; ++other)
    if (other != 2) {
      EXPECT_EQ(m_d->StageView(other), nullptr) << other;
    }

  // Stages outside 0-15 are not there.
  m_d->BindTexture(300, nullptr);
  m_d->BindTexture(16, nullptr);
  m_d->BindTexture(-1, nullptr);
  const GKGLEffectHandle far{300, -1};
  // The answer is 1 even though stage 300 doesn't exist; the counts below show that nothing was
  // bound. A caller can't tell from the answer whether a stage was in range.
  EXPECT_EQ(e->SetTexture(&far, nullptr, 0, nullptr), 1);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("PSSetSamplers"), 1u);
}

TEST_F(EffectTest, InputLayoutsAreMadeOncePerFormatAndRetriedAfterARefusal) {
  D3DEffect* e = VertexWithTable(80, 0, {{"mvp", 0}});
  ASSERT_NE(e, nullptr);
  const D3D11_INPUT_ELEMENT_DESC positionOnly[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  const D3D11_INPUT_ELEMENT_DESC withColour[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  m_log.Clear();
  ID3D11Device* device = m_d->Device();
  // The shader reads COLOR, which the list lacks.
  EXPECT_EQ(e->GetInputLayout(device, 0x2, positionOnly), nullptr);
  EXPECT_NE(m_log.Text().find("] effect(280) : 0x80070057\n"), std::string::npos) << m_log.Text();
  EXPECT_EQ(e->GetInputLayout(device, 0x2, positionOnly), nullptr);
  // Both refused calls reached the device: a failure isn't remembered, so a later try under the
  // same format can still succeed.
  EXPECT_EQ(kd3d11::TraceCount("CreateInputLayout"), 2u);
  EXPECT_EQ(e->CachedInputLayouts(), 0u);

  ID3D11InputLayout* layout = e->GetInputLayout(device, 0x42, withColour);
  ASSERT_NE(layout, nullptr);
  // The same pointer comes back and the count below stays at 3, two refusals and one success, so
  // this call was answered from the cache.
  EXPECT_EQ(e->GetInputLayout(device, 0x42, withColour), layout);
  EXPECT_EQ(kd3d11::TraceCount("CreateInputLayout"), 3u);
  EXPECT_EQ(e->CachedInputLayouts(), 1u);
}

TEST_F(EffectTest, FreeingUnlistsAndUnbinds) {
  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestVertexShader(), TestPixelShader()}, bundle, error)) << error;
  D3DEffect* vs = Vertex(bundle);
  D3DEffect* ps = Pixel(bundle);
  ASSERT_TRUE(vs && ps);
  const size_t listed = m_d->EffectCount();
  m_d->BindVertexEffect(vs);
  m_d->BindPixelEffect(ps);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  // Freeing the pair lets go of the shader and unbinds it but keeps the effect object listed, so
  // vs can still be read below. The pixel effect is a separate object and stays bound.
  m_d->FreeEffectPair(vs);
  EXPECT_EQ(vs->VertexShader(), nullptr);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);
  EXPECT_EQ(m_d->BoundPixelEffect(), ps);
  EXPECT_EQ(kd3d11::TraceCount("VSSetShader"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShader"), 0u);
  EXPECT_EQ(m_d->EffectCount(), listed);  // the pair only
  m_d->FreeEffectPair(nullptr);

  // Unlike FreeEffectPair, this also takes the effect off the list, so the count drops by one.
  m_d->FreeEffect(ps);
  EXPECT_EQ(m_d->BoundPixelEffect(), nullptr);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShader"), 1u);
  EXPECT_EQ(m_d->EffectCount(), listed - 1);
  // An effect whose pair is already gone can still be freed in full.
  m_d->FreeEffect(vs);
  EXPECT_EQ(m_d->EffectCount(), listed - 2);
  m_d->FreeEffect(nullptr);

  // Freed effects are no longer the driver's: freeing or binding them again
  // does nothing.
  m_d->FreeEffect(vs);
  m_d->FreeEffectPair(ps);
  m_d->BindVertexEffect(vs);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);
  EXPECT_EQ(m_d->EffectCount(), listed - 2);
}

TEST_F(EffectTest, TheBuiltinEffectsAreMadeWithTheirHandles) {
  EXPECT_TRUE(OnlyEmptySlotsFailedToLoad(m_log)) << m_log.Text();
  // Besides the built-in effects, the list holds the material programs that loaded; a change in
  // either number shows up here.
  ASSERT_EQ(m_d->EffectCount(), static_cast<size_t>(CDirectX::kBuiltinEffectCount + CDirectX::kLoadedMaterialPrograms));
  for (int i = 0; i < CDirectX::kBuiltinEffectCount; ++i) ASSERT_NE(m_d->BuiltinEffect(i), nullptr) << i;
  for (int i = 0; i < 4; ++i) EXPECT_NE(static_cast<D3DEffect*>(m_d->BuiltinEffect(i))->VertexShader(), nullptr);
  for (int i = 4; i < 6; ++i) EXPECT_NE(static_cast<D3DEffect*>(m_d->BuiltinEffect(i))->PixelShader(), nullptr);
  // Each row is effect, handle slot and expected index. An index of -1 means that the effect has
  // no such parameter; otherwise it is a byte offset, or a texture stage for SimpleTexture.
  const struct {
    int effect, handle, index;
  } handles[] = {
      {0, 0, 0},                                                 // scaler
      {1, 0, 0},                                                 // mvp
      {1, 1, -1},                                                // no diffuse
      {2, 0, 0},  {2, 1, 64}, {3, 0, 0}, {3, 1, -1}, {4, 0, 0},  // SimpleTexture
      {5, 0, -1},                                                // none
  };
  for (const auto& h : handles) {
    SCOPED_TRACE(testing::Message() << h.effect << "/" << h.handle);
    EXPECT_EQ(m_d->BuiltinHandle(h.effect, h.handle).index, h.index);
  }
  // The matrix takes bytes 0 to 63 and diffuse the 16 from 64, which makes 80.
  EXPECT_EQ(static_cast<D3DEffect*>(m_d->BuiltinEffect(2))->ConstantBufferDesc().ByteWidth, 80u);
  EXPECT_EQ(static_cast<D3DEffect*>(m_d->BuiltinEffect(4))->ConstantBuffer(), nullptr);
}

TEST_F(EffectTest, FreeAllTexturesEmptiesTheStagesAndFreesEveryEffect) {
  // The built-in effects go too; what they held is the starting point.
  m_d->FreeAllTextures();
  EXPECT_EQ(m_d->EffectCount(), 0u);
  for (int i = 0; i < CDirectX::kBuiltinEffectCount; ++i) EXPECT_EQ(m_d->BuiltinEffect(i), nullptr);
  // Taken after the built-in effects are gone, so that any object left over at the end must come
  // from this test.
  const long start = kd3d11::LiveGLObjects();

  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestVertexShader(), TestPixelShader()}, bundle, error)) << error;
  D3DEffect* vs = Vertex(bundle);
  D3DEffect* ps = Pixel(bundle);
  ASSERT_TRUE(vs && ps);
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  // Makes the effect hold a cached layout as well, so the final count also shows whether layouts
  // are released.
  ASSERT_NE(vs->GetInputLayout(m_d->Device(), 0x42, elements), nullptr);
  const float f[4] = {1, 2, 3, 4};
  const GKGLEffectHandle tint = Handle(vs, "tint");
  vs->SetFloat4(&tint, f, nullptr, 0);
  vs->UploadConstants(m_d->Context());
  m_d->BindVertexEffect(vs);
  m_d->BindPixelEffect(ps);
  m_d->BindTexture(0, nullptr);
  m_d->BindTexture(7, nullptr);
  EXPECT_GT(kd3d11::LiveGLObjects(), start);

  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  m_d->FreeAllTextures();
  // Only the two stages that were bound, 0 and 7, are cleared; untouched stages cost no call.
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 2u);
  EXPECT_EQ(kd3d11::TraceCount("VSSetShader"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShader"), 1u);
  EXPECT_EQ(m_d->EffectCount(), 0u);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);
  EXPECT_EQ(m_d->BoundPixelEffect(), nullptr);
  for (int stage = 0; stage < CDirectX::kTextureStages; ++stage) EXPECT_EQ(m_d->StageView(stage), nullptr);
  // Back at the starting count: shaders, buffers, layout and whatever the stage bindings created
  // have been released.
  EXPECT_EQ(kd3d11::LiveGLObjects(), start);

  // Stale pointers are ignored.
  m_d->FreeEffect(vs);
  // The pointer is no longer on the driver's list, so the bind is ignored.
  m_d->BindPixelEffect(ps);
  EXPECT_EQ(m_d->BoundPixelEffect(), nullptr);
}

TEST_F(EffectTest, ClosingTheDisplayFreesTheEffectsAndANewModeMakesTheBuiltinsAgain) {
  std::string bundle, error;
  ASSERT_TRUE(shaderbundle::BuildBundle({TestVertexShader()}, bundle, error)) << error;
  // An effect of the test's own beside the built-in ones, to see what happens to it when the
  // display closes.
  ASSERT_NE(Vertex(bundle), nullptr);
  m_d->BindVertexEffect(m_d->BuiltinEffect(0));
  m_d->CloseDisplay();
  EXPECT_EQ(m_d->EffectCount(), 0u);
  EXPECT_EQ(m_d->BoundVertexEffect(), nullptr);
  ASSERT_EQ(m_d->SetMode(0, "again"), 1);
  // The count covers only what the driver makes itself. The test's own effect isn't made again, so
  // callers must recreate theirs after a close and can't keep old pointers.
  EXPECT_EQ(m_d->EffectCount(), static_cast<size_t>(CDirectX::kBuiltinEffectCount + CDirectX::kLoadedMaterialPrograms));
  EXPECT_NE(static_cast<D3DEffect*>(m_d->BuiltinEffect(0))->VertexShader(), nullptr);
}

}  // namespace
}  // namespace rmtest
