// Drawing with effect materials: colour over age with its fade types, frame
// animation, evaluation only on a new age, bound values and program
// constants from what is drawn, and the driver calls of a pass (texture
// transforms, programs, the fixed path, the glow pass, parameters only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxmaterial.h"
#include "gk/scene/gkmeshobject.h"
#include "include/supermaterial.h"
#include "tests/gk/fx/fxtest.h"

namespace fxtest {
namespace {

using Calls = std::vector<std::string>;

// Checks effect materials against a recording driver: a test builds a material from key and value
// pairs, gives it an age or an object's parameters, begins and ends a pass, and compares the
// material's state and the logged calls. Material() and Pass() carry the common path, while gl and
// binds, both inherited, hold what the driver and the programs were asked to do. Logs are mostly
// compared in order, so the sequence of calls is part of the result. The age is set before the
// pass because the transform is worked out from it, and a successful BeginPass is paired with
// EndPass, which undoes its changes.
class FXDrawTest : public FXTest {
 protected:
  // A material of the keys (an unnamed definition: a render material of
  // its own).
  std::unique_ptr<FXMaterial> Material(const std::vector<std::pair<const char*, const char*>>& keys) {
    // d is gone when this function returns, so the material must have taken what it needs from it
    // by then.
    FXDefinition d(kFXMat, nullptr);
    for (const auto& [key, value] : keys) d.SetParameter(key, value);
    return std::make_unique<FXMaterial>(&d);
  }
  // The calls of one pass: BeginPass of index 0, then EndPass.
  Calls Pass(FXMaterial& m, int32_t kind, int32_t parametersOnly = 0) {
    // Both logs start empty here, so the returned calls belong to this pass and not to the
    // building of the material or an earlier pass. binds stays filled for the caller to read.
    gl.ClearCalls();
    binds.clear();
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(m.BeginPass(&gl, 0, kind, parametersOnly));
    m.EndPass(&gl, kind);
    return gl.Calls();
  }
};

// The colour at ages, with the definition's numbers and a few edges.
TEST_F(FXDrawTest, ColourRunsFromInitialOverPeakToFinal) {
  struct Case {
    const char* fade;
    float age;
    Colour colour;
  };
  // With the peak at 1 and the end at 3, age 2 is (2 - 1) / (3 - 1) = 0.5 of the way from peak to
  // final. Fade 1 squares that share, so 0.5 becomes 0.25 and gives (0.75, 0.25, 0). Fade 2 turns
  // a share of 0.25 into 0.5, its square root. Fade 3 agrees with fade 0 at the midpoint. Alpha
  // runs along with the colour, and ages outside 0 to 3 hold the end colours.
  const Case cases[] = {
      {"0", 0.5f, {0.5f, 0.5f, 0, 1}},   {"0", 2.0f, {0, 0.5f, 0.5f, 0.5f}}, {"0", 5.0f, {0, 0, 1, 0}},
      {"0", 3.0f, {0, 0, 1, 0}},         {"0", 1.0f, {0, 1, 0, 1}},          {"0", 0.0f, {1, 0, 0, 1}},
      {"0", -2.0f, {1, 0, 0, 1}},        {"1", 0.5f, {0.75f, 0.25f, 0, 1}},  {"1", 2.0f, {0, 0.75f, 0.25f, 0.75f}},
      {"2", 0.25f, {0.5f, 0.5f, 0, 1}},  {"3", 0.5f, {0.5f, 0.5f, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << " age " << c.age);
    auto m = Material({{"RGBInitial", "1 0 0"},
                       {"RGBPeak", "0 1 0"},
                       {"RGBFinal", "0 0 1"},
                       {"AlphaFinal", "0"},
                       {"PeakTime", "1"},
                       {"FinalTime", "3"},
                       {"FadeType", c.fade}});
    m->SetAge(c.age);
    EXPECT_EQ(Of(m->GetSuperMaterial()->diffuse), c.colour);
    // The age is kept as given: -2 is clamped for the colour but still reads back as -2.
    EXPECT_FLOAT_EQ(m->m_age, c.age);
  }
}

TEST_F(FXDrawTest, AnUnchangedAgeEvaluatesNothingAndNoNumberAlwaysEvaluates) {
  // No peak is given, so age 1 of 2 is halfway from red straight to blue.
  auto m = Material({{"RGBInitial", "1 0 0"}, {"RGBFinal", "0 0 1"}, {"FinalTime", "2"}});
  m->SetAge(1.0f);
  EXPECT_EQ(Of(m->GetSuperMaterial()->diffuse), (Colour{0.5f, 0, 0.5f, 1}));
  // 7 is a mark that no evaluation of these colours produces: if it survives SetAge, the colour
  // was not worked out again.
  m->GetSuperMaterial()->diffuse[0] = 7;
  m->SetAge(1.0f);
  EXPECT_EQ(m->GetSuperMaterial()->diffuse[0], 7.0f);
  m->SetAge(std::nanf(""));
  EXPECT_EQ(Of(m->GetSuperMaterial()->diffuse), (Colour{1, 0, 0, 1}));  // an age that is no number: the start
  m->GetSuperMaterial()->diffuse[0] = 7;
  // A NaN is unequal even to itself, so a comparison with the last age can't catch the repeat, and
  // the mark is overwritten by the start colour's 1.
  m->SetAge(std::nanf(""));
  EXPECT_EQ(m->GetSuperMaterial()->diffuse[0], 1.0f);
}

TEST_F(FXDrawTest, FramesFollowTheAgeAtTheirRate) {
  for (const char* name : {"f0.png", "f1.png", "f2.png", "f3.png"}) WritePicture(name);
  // The entry with neither key nor value opens the list, and the four after it add one row each,
  // in frame order. The pictures are written first so that they exist when the material is built.
  info.AddScriptEntry("TextureList", "four", nullptr, nullptr);
  for (const char* name : {"f0.png", "f1.png", "f2.png", "f3.png"})
    info.AddScriptEntry("TextureList", "four", nullptr, name);
  auto m = Material({{"TextureAnim", "four"}, {"TextureAnimRate", "10"}});
  ASSERT_EQ(m->m_frames.size(), 4u);
  // The frame is the whole part of age times rate, wrapped at the frame count: 0.35 * 10 = 3.5 is
  // frame 3, and 0.45 * 10 = 4.5 is 4, which wraps to 0. A negative age stays at frame 0 instead
  // of indexing below the vector. 1e30 gives a product that no int can hold, and a plain
  // conversion of it would be undefined.
  const std::pair<float, int> cases[] = {{0.35f, 3}, {0.45f, 0}, {0.0f, 0}, {0.1f, 1}, {-0.35f, 0}, {1e30f, 0}};
  for (const auto& [age, frame] : cases) {
    SCOPED_TRACE(age);
    m->SetAge(age);
    EXPECT_EQ(m->GetSuperMaterial()->textures[0], m->m_frames[static_cast<size_t>(frame)]);
  }
}

TEST_F(FXDrawTest, BoundValuesComeFromWhatIsDrawn) {
  supervisortest::FakeEffect* pixel = Effect({"tint", "gain"});
  Program(kFragmentProgram, "p", pixel);
  // A value that starts with an underscore names a parameter of the drawn object, looked up
  // without the underscore. The prefix PP_ sends a value to the pixel program's constant named by
  // the rest of the key, so PP_gain follows the object's "loud" while PP_tint stays fixed.
  auto m = Material({{"PixelProgram", "p"},
                     {"RGBInitial", "_start"},
                     {"AlphaFinal", "_end"},
                     {"Factor", "_factor"},
                     {"scroll", "_flow"},
                     {"rotate", "_spin"},
                     {"scale.y", "_stretch"},
                     {"PP_gain", "_loud"},
                     {"PP_tint", "0.5 0.5"},
                     {"FinalTime", "2"}});
  GKMeshObject object;
  const float start[4] = {0.25f, 0.5f, 0.75f, 1};
  // The first and fourth components differ, so the test can tell which of them AlphaFinal takes.
  const float end[4] = {0.5f, 0, 0, 0};
  const float factor[4] = {1, 2, 3, 4};
  const float flow[4] = {0.5f, 0, 0, 0};
  const float spin[4] = {2, 0, 0, 0};
  const float stretch[4] = {3, 0, 0, 0};
  const float loud[4] = {9, 8, 7, 6};
  object.SetParameter("START", start);  // names are matched without regard to case
  object.SetParameter("end", end);
  object.SetParameter("factor", factor);
  object.SetParameter("flow", flow);
  object.SetParameter("spin", spin);
  object.SetParameter("stretch", stretch);
  object.SetParameter("loud", loud);
  // With no object there is no source for the bound values, and the fixed PP_tint isn't sent
  // either.
  m->ApplyParameters(nullptr, 0, &gl);
  EXPECT_TRUE(pixel->sets.empty());
  m->ApplyParameters(&object, 0, &gl);
  EXPECT_EQ(Of(m->m_initial), Of(start));
  // Keys for a single number take component 0 of the bound vector, whichever slot they fill:
  // end[0] goes to the alpha, and stretch[0] below to the y scale.
  EXPECT_FLOAT_EQ(m->m_final[3], 0.5f);
  EXPECT_EQ(Of(m->GetSuperMaterial()->extra), Of(factor));
  EXPECT_FLOAT_EQ(m->m_scroll[0], 0.5f);
  EXPECT_FLOAT_EQ(m->m_rotate, 2.0f);
  EXPECT_FLOAT_EQ(m->m_scale[1], 3.0f);
  EXPECT_EQ(m->m_transformFlags & 0xF, 0xFu);
  EXPECT_EQ(pixel->Names(), (std::vector<std::string>{"gain@0", "tint@0"}));
  EXPECT_EQ(pixel->Last("gain"), (std::vector<float>{9, 8, 7, 6}));
  // The key's two numbers fill the first two components and the others become 1.
  EXPECT_EQ(pixel->Last("tint"), (std::vector<float>{0.5f, 0.5f, 1, 1}));
  // The colour follows at the next new age.
  EXPECT_NE(Of(m->GetSuperMaterial()->diffuse), Of(start));
  // ApplyParameters changed m_initial but not the evaluated diffuse. An age below 0 is both new
  // and clamped to the start, so it shows the bound colour unmixed.
  m->SetAge(-1.0f);
  EXPECT_EQ(Of(m->GetSuperMaterial()->diffuse), Of(start));
  // The glow pass's set has none of these.
  pixel->sets.clear();
  m->ApplyParameters(&object, 1, &gl);
  EXPECT_TRUE(pixel->sets.empty());
}

TEST_F(FXDrawTest, SetParameterByIdAndTheTransformBits) {
  auto m = Material({{"FinalTime", "2"}});
  const float v[4] = {0.25f, 0.5f, 0.75f, 0.125f};
  const float zero[4] = {0, 0, 0, 0};
  // RGBPeak copies all four components, v's 0.125 included. The alpha is therefore set after it;
  // in the other order it would be overwritten.
  m->SetParameter(kFXParamRGBPeak, nullptr, {}, v, &gl);
  EXPECT_EQ(Of(m->m_peak), Of(v));
  m->SetParameter(kFXParamAlphaPeak, nullptr, {}, zero, &gl);
  EXPECT_EQ(m->m_peak[3], 0.0f);
  m->SetParameter(kFXParamRGBFinal, nullptr, {}, v, &gl);
  m->SetParameter(kFXParamIllum, nullptr, {}, v, &gl);
  EXPECT_EQ(m->GetSuperMaterial()->selfIllumination, 0.25f);
  // Past the end a start value changes the final one.
  m->SetAge(2.0f);
  m->SetParameter(kFXParamRGBInitial, nullptr, {}, zero, &gl);
  m->SetParameter(kFXParamAlphaInitial, nullptr, {}, v, &gl);
  EXPECT_EQ(Of(m->m_initial), (Colour{1, 1, 1, 1}));
  EXPECT_EQ(Of(m->m_final), (Colour{0, 0, 0, 0.25f}));

  // A nonzero scroll raises bit 1 together with bit 0, giving 0x3, and a zero scroll takes bit 1
  // away again. Scale and rotation hold bits 2 and 3 between them: 0x1 + 0xC = 0xD.
  m->SetParameter(kFXParamScrollY, nullptr, {}, v, &gl);
  EXPECT_EQ(m->m_transformFlags & 0xF, 0x3u);
  m->SetParameter(kFXParamScroll, nullptr, {}, zero, &gl);
  EXPECT_EQ(m->m_transformFlags & 0xF, 0x1u);  // bit 0 stays
  m->SetParameter(kFXParamScaleZ, nullptr, {}, v, &gl);
  m->SetParameter(kFXParamRotate, nullptr, {}, v, &gl);
  EXPECT_EQ(m->m_transformFlags & 0xF, 0xDu);
  EXPECT_FLOAT_EQ(m->m_scale[2], 0.25f);
  m->SetParameter(kFXParamRotate, nullptr, {}, zero, &gl);
  m->SetParameter(kFXParamScale, nullptr, {}, zero, &gl);
  EXPECT_EQ(m->m_transformFlags & 0xF, 0x1u);
  for (uint32_t id : {0u, 18u, 99u}) m->SetParameter(id, nullptr, {}, v, &gl);
  // An invalid handle sets nothing.
  supervisortest::FakeEffect* effect = Effect({"a"});
  m->SetParameter(kFXParamVertexConstant, effect, {}, v, &gl);
  EXPECT_TRUE(effect->sets.empty());
  // Unlike the default handle, {0, -1} is valid and reaches the effect's one constant.
  m->SetParameter(kFXParamVertexConstant, effect, {0, -1}, v, &gl);
  EXPECT_EQ(effect->Names(), std::vector<std::string>{"a@0"});
}

TEST_F(FXDrawTest, ATextureTransformIsSetForThePassAndUndoneAfter) {
  // Scroll and rotation are speeds, multiplied by the age, and the scroll keeps just its fraction:
  // 0.5 * 3 = 1.5 becomes 0.5, while 0.25 * 3 = 0.75 stays. The angle is 1 * 3 = 3 about z. Scale
  // is no speed and passes through as given, with 0 for the missing z.
  auto m = Material({{"scroll", "0.5 0 0.25"}, {"rotate", "1"}, {"scale", "2 3"}});
  m->SetAge(3.0f);
  Calls calls = Pass(*m, 0);
  // The iterator ranges below would run outside the vector if there were fewer calls.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4),
            (Calls{"SelectMatrixStack(0)", "Translate((0.5 0 0.75))", "Rotate(3, (0 0 1))", "Scale((2 3 0))"}));
  // EndPass resets the texture matrix and then selects stack -1, so the transform doesn't carry
  // over to what is drawn next.
  EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
            (Calls{"SelectMatrixStack(0)", "LoadIdentity()", "SelectMatrixStack(-1)"}));
  // At age 4 the scroll comes to 2 and 1, whole numbers, which wrap to 0.
  m->SetAge(4.0f);
  calls = Pass(*m, 0);
  EXPECT_EQ(calls[1], "Translate((0 0 0))");
  auto still = Material({});
  calls = Pass(*still, 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadIdentity()"), 0);
}

TEST_F(FXDrawTest, PassesAreCountedAndEachBegunPassIsEnded) {
  // The list has one row, and the effect it names supplies both passes. In the effect the first
  // empty entry opens the definition and each later one starts a pass, so UseTFACTOR belongs to
  // pass 0 and scroll to pass 1.
  info.AddScriptEntry("InfoList", "two", nullptr, nullptr);
  info.AddScriptEntry("InfoList", "two", nullptr, "twopasses");
  info.AddScriptEntry("Effect", "twopasses", nullptr, nullptr);
  info.AddScriptEntry("Effect", "twopasses", nullptr, nullptr);
  info.AddScriptEntry("Effect", "twopasses", "UseTFACTOR", "true");
  info.AddScriptEntry("Effect", "twopasses", nullptr, nullptr);
  info.AddScriptEntry("Effect", "twopasses", "scroll", "1 0 0");
  auto m = Material({{"Techniques", "two"}});
  ASSERT_EQ(m->PassCount(), 2);
  const float factor[4] = {0.5f, 0.25f, 0.5f, 1};
  // Written before the pass begins, since BeginPass is where the factor is handed to a pass that
  // asks for it.
  std::memcpy(m->GetSuperMaterial()->extra, factor, sizeof factor);
  gl.ClearCalls();
  EXPECT_TRUE(m->BeginPass(&gl, 0, 0, 0));
  EXPECT_EQ(Of(m->Pass(0)->GetSuperMaterial()->extra), (Colour{0.5f, 0.25f, 0.5f, 1}));  // tinted by ours
  m->EndPass(&gl, 0);
  EXPECT_EQ(gl.Count("LoadIdentity"), 0u);
  EXPECT_TRUE(m->BeginPass(&gl, 1, 0, 0));
  EXPECT_EQ(Of(m->Pass(1)->GetSuperMaterial()->extra), (Colour{0, 0, 0, 1}));  // untinted
  m->EndPass(&gl, 0);
  EXPECT_EQ(gl.Count("LoadIdentity"), 1u);  // the second pass's scroll undone
  // Indices outside 0 to PassCount() - 1 are refused, and no EndPass follows a refused begin.
  EXPECT_FALSE(m->BeginPass(&gl, 2, 0, 0));
  EXPECT_FALSE(m->BeginPass(&gl, -1, 0, 0));
  // Ages reach the passes.
  m->SetAge(0.5f);
  EXPECT_FLOAT_EQ(m->Pass(1)->m_age, 0.5f);

  // Without techniques a material has one pass, index 0.
  auto single = Material({});
  EXPECT_TRUE(single->BeginPass(&gl, 0, 0, 0));
  single->EndPass(&gl, 0);
  EXPECT_FALSE(single->BeginPass(&gl, 1, 0, 0));
  // Built from no definition, this one lacks even pass 0.
  FXMaterial empty;
  EXPECT_FALSE(empty.BeginPass(&gl, 0, 0, 0));
}

TEST_F(FXDrawTest, ProgramsAreBoundByKindAndTheFixedPathDrawsTheMaterial) {
  GKGLEffect* vertexEffect = Effect();
  GKGLEffect* pixelEffect = Effect();
  GKGLEffect* pairEffect = Effect();
  GKGLEffect* glowVertexEffect = Effect();
  GKGLEffect* glowPixelEffect = Effect();
  GKGLEffect* glowPairEffect = Effect();
  // The glow pass looks programs up under the material's names with ".0lights" added, so both sets
  // are registered. "lone" shares the effect of "v" but has neither a pixel partner nor a glow
  // version.
  Program(kVertexProgram, "v", vertexEffect);
  Program(kFragmentProgram, "p", pixelEffect);
  Program(kVertexProgram, "lone", vertexEffect);
  Program(kVertexProgram, "v.0lights", glowVertexEffect);
  Program(kFragmentProgram, "p.0lights", glowPixelEffect);
  Pair("v", "p", pairEffect);
  Pair("v.0lights", "p.0lights", glowPairEffect);
  const std::string pair = gl.NameOf(pairEffect), glowPair = gl.NameOf(glowPairEffect);
  const std::string vertex = gl.NameOf(vertexEffect);
  gl.Answer("GetOption(4)", int64_t{1});

  auto both = Material({{"VertexProgram", "v"}, {"PixelProgram", "p"}, {"Blend", "oneone"}});
  // With both programs the joined effect is bound in one call and no fixed material is set. The
  // entry in binds is the two program names run together, followed by the parametersOnly value.
  EXPECT_EQ(Pass(*both, 0), (Calls{"GetOption(4)", "SetBlendFlags(1025)", "BindExtraEffect(" + pair + ")",
                                   "SetMaterial(null)"}));
  EXPECT_EQ(binds, Calls{"vp bind 0"});
  EXPECT_EQ(Pass(*both, 1), (Calls{"GetOption(4)", "SetBlendFlags(1025)", "BindExtraEffect(" + glowPair + ")",
                                   "SetMaterial(null)"}));
  EXPECT_EQ(binds, Calls{"v.0lightsp.0lights bind 0"});
  // Later instances of a batch set only the parameters.
  EXPECT_EQ(Pass(*both, 0, 2), Calls{"GetOption(4)"});
  EXPECT_EQ(binds, Calls{"vp bind 2"});

  // A vertex program alone: the fixed pixel path with the program's vertices.
  auto vertexOnly = Material({{"VertexProgram", "lone"}});
  const Calls lone = Pass(*vertexOnly, 0);
  // The size is checked first because fixed positions are read below. The logged material is long,
  // so just its start is compared.
  ASSERT_EQ(lone.size(), 5u);
  EXPECT_EQ(Calls(lone.begin(), lone.begin() + 3),
            (Calls{"GetOption(4)", "BindExtraEffect(null)", "BindPixelEffect(null)"}));
  EXPECT_EQ(lone[3].rfind("SetMaterial({", 0), 0u);
  EXPECT_EQ(lone[4], "BindVertexEffect(" + vertex + ")");
  EXPECT_EQ(binds, Calls{"lone bind 0"});
  // Its glow pass has no ".0lights" program: nothing bound.
  const Calls loneGlow = Pass(*vertexOnly, 1);
  EXPECT_EQ(loneGlow.back(), "BindVertexEffect(null)");
  EXPECT_TRUE(binds.empty());

  // Pass kind 3, or a driver without shaders: no programs at all.
  for (int64_t shaders : {1, 0}) {
    // The earlier answer is cleared so that BeginPass gets this round's value.
    gl.ClearAnswers();
    gl.Answer("GetOption(4)", shaders);
    const Calls fixed = Pass(*both, shaders ? 3 : 0);
    // Kind 3 doesn't ask the driver about shaders and makes 4 calls; kind 0 asks, is told no, and
    // makes 5. The last three are the same either way, so they are counted from the back.
    ASSERT_EQ(fixed.size(), shaders ? 4u : 5u);
    EXPECT_EQ(fixed.front() == "GetOption(4)", shaders == 0);
    EXPECT_EQ(fixed[fixed.size() - 3], "BindPixelEffect(null)");
    EXPECT_EQ(fixed[fixed.size() - 2].rfind("SetMaterial({", 0), 0u);
    EXPECT_EQ(fixed.back(), "BindVertexEffect(null)");
    EXPECT_TRUE(binds.empty());
  }
}

TEST_F(FXDrawTest, TheGlowPassDimsByGlowAndRestoresAfter) {
  // The two values differ to show how each is used: glow multiplies the RGB, 1 * 0.5 = 0.5, and
  // leaves alpha at 1, but it replaces the illumination, which becomes 0.5 and not 0.75 * 0.5 =
  // 0.375.
  auto m = Material({{"Glow", "0.5"}, {"Illum", "0.75"}});
  SuperMaterial* r = m->GetSuperMaterial();
  gl.ClearCalls();
  ASSERT_TRUE(m->BeginPass(&gl, 0, 1, 0));
  EXPECT_EQ(Of(r->diffuse), (Colour{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_FLOAT_EQ(r->selfIllumination, 0.5f);
  // The logged material proves that the dimming came before SetMaterial; checking r alone would
  // not show the order.
  const Calls calls = gl.CallsNamed("SetMaterial");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("diffuse (0.5 0.5 0.5 1)"), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("illum 0.5 "), std::string::npos) << calls[0];
  // Between the two calls the dimmed values sit in the material itself, so leaving out EndPass
  // would hand them on to the next pass.
  m->EndPass(&gl, 1);
  EXPECT_EQ(Of(r->diffuse), (Colour{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(r->selfIllumination, 0.75f);
  // Other passes leave the colour alone.
  ASSERT_TRUE(m->BeginPass(&gl, 0, 0, 0));
  EXPECT_EQ(Of(r->diffuse), (Colour{1, 1, 1, 1}));
  m->EndPass(&gl, 0);
}

}  // namespace
}  // namespace fxtest
