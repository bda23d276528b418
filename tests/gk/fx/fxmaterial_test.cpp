// Building effect materials: colours and their defaults, flags, textures and
// their load flags, programs and their ".0lights" variants, instancing, the
// technique chain with its messages, the lookups of a pass ("/key" and
// "_name"), program constants, envelopes and texture animation.
#include "gk/fx/fxmaterial.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/gkenvelope.h"
#include "include/supermaterial.h"
#include "tests/gk/fx/fxtest.h"

namespace fxtest {
namespace {

// Builds materials from effect text and owns them for the length of a test, so a test can hold
// plain pointers to several at once. Materials of one name share a render material, which is why
// tests that build more than one either pick different names or check the sharing.
class FXMaterialTest : public FXTest {
 protected:
  // The material of the definition of that name in the loaded text.
  FXMaterial* Build(const std::string& text, const char* name = "m") {
    // The text goes into the fixture's database, so building from the same text again replaces the
    // definitions, while materials built earlier stay as they are.
    EXPECT_EQ(Load(text), 1) << log.text;
    m_materials.push_back(std::make_unique<FXMaterial>(info.FindDefinition(name)));
    // The pointer stays good when further materials are added, since the vector moves its owning
    // pointers and not the materials.
    return m_materials.back().get();
  }
  // Runs before the base fixture's destructor, so the materials are gone before the base is taken
  // down.
  ~FXMaterialTest() override { m_materials.clear(); }

 private:
  std::vector<std::unique_ptr<FXMaterial>> m_materials;
};

TEST_F(FXMaterialTest, ColoursDefaultFromOneAnother) {
  struct Case {
    const char* keys;
    Colour initial, peak, final;
    bool animates;
  };
  // A missing peak takes the initial colour and a missing final takes the peak, with RGB and alpha
  // handled apart. In the third case the green peak carries over to the final colour while alpha
  // 0.5 runs through all three. Numbers missing from an RGB value are 0, so "0.5" is a dark red,
  // and "_tint" leaves the default white.
  const Case cases[] = {
      {"", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, false},
      {"RGBInitial = \"1 0 0\" ;", {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, false},
      {"RGBPeak = \"0 1 0\" ; AlphaInitial = \"0.5\" ;", {1, 1, 1, 0.5f}, {0, 1, 0, 0.5f}, {0, 1, 0, 0.5f}, true},
      {"RGBInitial = \"0.5\" ; RGBFinal = \"0 0 1\" ; AlphaFinal = \"0\" ;", {0.5f, 0, 0, 1}, {0.5f, 0, 0, 1},
       {0, 0, 1, 0}, true},
      {"RGBInitial = \"_tint\" ; AlphaPeak = \"0.25\" ;", {1, 1, 1, 1}, {1, 1, 1, 0.25f}, {1, 1, 1, 0.25f}, true},
      // A flash: the colour only peaks, starting and ending the same.
      {"RGBInitial = \"0 0 1\" ; RGBPeak = \"1 1 1\" ; RGBFinal = \"0 0 1\" ;", {0, 0, 1, 1}, {1, 1, 1, 1},
       {0, 0, 1, 1}, true},
      {"AlphaInitial = \"0\" ; AlphaPeak = \"1\" ; AlphaFinal = \"0\" ;", {1, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 0},
       true},
  };
  GKGLEffect* effect = Effect();
  // The 8 is the instance limit expected below for a material whose colours all agree.
  Program(kVertexProgram, "v", effect, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FXInfo fresh;
    // The global database is switched to this case's own while its material is built.
    g_fxinfo = &fresh;
    File("c.dat", std::string("FXMat \"m\" { VertexProgram = \"v\" ; ") + c.keys + " }\n");
    ASSERT_EQ(fresh.LoadFile("c.dat"), 1);
    FXMaterial m(fresh.FindDefinition("m"));
    EXPECT_EQ(Of(m.m_initial), c.initial);
    EXPECT_EQ(Of(m.m_peak), c.peak);
    EXPECT_EQ(Of(m.m_final), c.final);
    EXPECT_EQ(Of(m.GetSuperMaterial()->diffuse), c.initial);  // evaluated at age 0
    EXPECT_FLOAT_EQ(m.m_age, 0.0f);
    // Instances of an animated material cannot share a draw.
    EXPECT_EQ(m.InstanceLimit(0), c.animates ? 1u : 8u);
    // The two flash cases start and end alike, so comparing the initial with the final colour
    // would not be enough; the peak counts too.
    EXPECT_EQ(m.Animates(), c.animates);
  }
  // The last case's database has ended with the loop, so the global must point to the fixture's
  // again.
  g_fxinfo = &info;
}

TEST_F(FXMaterialTest, FlagsAndTheAlphaTestReference) {
  struct Case {
    const char* keys;
    uint32_t flags;
    float reference;
  };
  // The reference is clamped to 0 through 1, so 1.7 gives 1 and -3 gives 0, and the flag 0x10 is
  // set either way. In the third case 0x31 is that 0x10 plus the 0x21 of the blend. A blend word
  // that is not known sets nothing, and "False" with a capital does not count as "false".
  const Case cases[] = {
      {"AlphaTest = \"1.7\" ;", 0x10, 1.0f},
      {"AlphaTest = \"-3\" ;", 0x10, 0.0f},
      {"AlphaTest = \"0.25\" ; Blend = \"srcalpha\" ;", 0x31, 0.25f},
      {"Blend = \"one\" ;", 0x3, 0},
      {"Blend = \"oneone\" ;", 0x401, 0},
      {"Blend = \"premultiplied\" ;", 0x2001, 0},
      {"Blend = \"destcolor\" ;", 0x41, 0},
      {"Blend = \"additive\" ;", 0, 0},
      {"ZWriteEnable = \"false\" ; ZEnable = \"false\" ;", 0xC, 0},
      {"ZWriteEnable = \"true\" ; ZEnable = \"False\" ;", 0, 0},
      {"UseTFACTOR = \"true\" ;", 0x200, 0},
      {"UseTFACTOR = \"-1\" ;", 0x1000, 0},
      {"Ambient = \"0.5 0.5\" ;", 0x100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FXInfo fresh;
    File("c.dat", std::string("FXMat \"m\" { ") + c.keys + " }\n");
    ASSERT_EQ(fresh.LoadFile("c.dat"), 1);
    FXMaterial m(fresh.FindDefinition("m"));
    // The whole word is compared, so a bit set by mistake fails a case as much as a missing one.
    EXPECT_EQ(m.GetSuperMaterial()->flags, c.flags);
    EXPECT_FLOAT_EQ(m.GetSuperMaterial()->alphaReference, c.reference);
  }
}

TEST_F(FXMaterialTest, TexturesTakeTheirSlotsAndLoadFlags) {
  // Each case its own files: a texture keeps the flags of its first load.
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png", "t2.png", "g2.png",
                           "t3.png", "t4.png", "t5.png", "t6.png"})
    WritePicture(name);
  struct Case {
    const char* keys;
    std::vector<int32_t> flags;  // of slots 0 to 7; -1 for an empty slot
  };
  // TextureFlags takes the place of the 1 in a slot's own flags and leaves the rest: slot 0 goes
  // from 0x101 to 0x106 and slot 6 from 1 to 6, both with the 0xE0000000 of ClampUVW on top. The
  // filters add their bits to 0x101; an unknown one adds none.
  const Case cases[] = {
      {"Texture = \"a.png\" ; EnvTexture = \"b.png\" ; IllumTexture = \"c.png\" ; BumpTexture = \"d.png\" ; "
       "DetailNormalTexture = \"e.png\" ; DetailColorTexture = \"f.png\" ; GlossTexture = \"g.png\" ; "
       "DetailGlossTexture = \"h.png\" ;",
       {0x101, 0x21, 0x101, 0x101, 0x21, 0x101, 1, 1}},
      {"TextureFlags = \"6\" ; ClampUVW = \"true\" ; Texture = \"t2.png\" ; GlossTexture = \"g2.png\" ;",
       {static_cast<int32_t>(0xE0000106u), -1, -1, -1, -1, -1, static_cast<int32_t>(0xE0000006u), -1}},
      {"Filter = \"Linear\" ; Texture = \"t3.png\" ;", {0x08000101, -1, -1, -1, -1, -1, -1, -1}},
      {"Filter = \"Point\" ; Texture = \"t4.png\" ;", {0x10000101, -1, -1, -1, -1, -1, -1, -1}},
      {"Filter = \"Anisotropic\" ; Texture = \"t5.png\" ;", {0x18000101, -1, -1, -1, -1, -1, -1, -1}},
      {"Filter = \"Bilinear\" ; Texture = \"t6.png\" ;", {0x101, -1, -1, -1, -1, -1, -1, -1}},
  };
  const int32_t verbosity = g_log_verbosity;
  g_log_verbosity = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Cleared for each case, so the check after the loop sees just the messages of the last one.
    // The unknown filter therefore has to stay at the end of the table.
    log.text.clear();
    FXInfo fresh;
    File("c.dat", std::string("FXMat \"m\" { ") + c.keys + " }\n");
    ASSERT_EQ(fresh.LoadFile("c.dat"), 1);
    // Unnamed: each case has a render material of its own.
    FXDefinition unnamed(kFXMat, nullptr);
    // The case is written in the file grammar and its keys are then copied over, as a definition
    // at the top level of a file cannot be without a name.
    for (const auto& [key, value] : fresh.FindDefinition("m")->Parameters())
      unnamed.SetParameter(key.c_str(), value.c_str());
    FXMaterial m(&unnamed);
    std::vector<int32_t> flags;
    // The flags are read back from the textures themselves, and an empty slot becomes -1 because 0
    // could be a real value.
    for (SuperTexture* t : m.GetSuperMaterial()->textures) flags.push_back(t ? t->flags : -1);
    EXPECT_EQ(flags, c.flags);
  }
  EXPECT_EQ(log.text, "Unknown FXMaterial Filter type: Bilinear\n");
  g_log_verbosity = verbosity;
}

TEST_F(FXMaterialTest, AMissingTextureOrProgramFailsThePass) {
  WritePicture("a.png");
  GKGLEffect* effect = Effect();
  Program(kFragmentProgram, "p", effect);
  // Registered but without an effect: the name is found, and the pass must fail all the same.
  Program(kFragmentProgram, "uncompiled", nullptr);
  struct Case {
    const char* key;
    const char* value;
    bool usable;
  };
  const Case cases[] = {
      {"Texture", "a.png", true},           {"Texture", "missing.png", false}, {"BumpTexture", "missing.png", false},
      {"PixelProgram", "p", true},          {"PixelProgram", "nothing", false}, {"PixelProgram", "uncompiled", false},
      {"VertexProgram", "p", false},  // a fragment program only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    FXDefinition d(kFXMat, nullptr);
    d.SetParameter(c.key, c.value);
    // Made empty and given its pass by hand, because ParsePass returns whether the pass can be
    // used, which the building constructor has no way to return.
    FXMaterial m;
    EXPECT_EQ(m.ParsePass(&d, nullptr), c.usable);
    // A failed program must not stay behind half set. "p" asked for as a vertex program fails too,
    // as programs are looked up by kind as well as by name.
    if (!c.usable && std::string(c.key).find("Program") != std::string::npos) {
      EXPECT_EQ(m.GetSuperMaterial()->fragmentProgram, nullptr);
      EXPECT_EQ(m.GetSuperMaterial()->pairProgram, nullptr);
    }
  }
}

TEST_F(FXMaterialTest, ProgramsTheirPairsTheirGlowVariantsAndTheInstancingValues) {
  GKGLEffect* vertexEffect = Effect();
  GKGLEffect* pixelEffect = Effect();
  GKGLEffect* pairEffect = Effect();
  GKGLEffect* glowEffect = Effect();
  // The limits 4, 16, 2, 3 and 5 all differ, so each result below shows which program it was taken
  // from.
  GKEffect* v = Program(kVertexProgram, "v", vertexEffect, 4);
  GKEffect* p = Program(kFragmentProgram, "p", pixelEffect);
  GKEffect* pair = Pair("v", "p", pairEffect, 16);
  GKEffect* glowV = Program(kVertexProgram, "v.0lights", glowEffect, 2);
  GKEffect* glowP = Program(kFragmentProgram, "p.0lights", glowEffect);
  Program(kVertexProgram, "w", vertexEffect, 3);
  Program(kVertexProgram, "w.0lights", nullptr, 5);  // no effect: left out

  FXMaterial* both = Build("FXMat \"m\" { VertexProgram = \"v\" ; PixelProgram = \"p\" ; }\n");
  EXPECT_EQ(both->GetSuperMaterial()->vertexProgram, v);
  EXPECT_EQ(both->GetSuperMaterial()->fragmentProgram, p);
  EXPECT_EQ(both->GetSuperMaterial()->pairProgram, pair);
  EXPECT_EQ(both->m_altVertex, glowV);
  EXPECT_EQ(both->m_altPixel, glowP);
  EXPECT_EQ(both->m_altPair, nullptr);  // no pair of the two is registered
  // The pair's 16 is used, not the 4 of the vertex program alone.
  EXPECT_EQ(both->InstanceLimit(0), 16u);
  // The glow programs have no pair, so the limit falls back to the 2 of "v.0lights". Index 2 has
  // no variant and gives the same as index 0.
  EXPECT_EQ(both->InstanceLimit(1), 2u);  // the glow vertex program's
  EXPECT_EQ(both->InstanceLimit(2), 16u);

  // A name of its own, because the material "m" is still alive and a second one would share its
  // render material.
  FXMaterial* vertexOnly = Build("FXMat \"n\" { VertexProgram = \"w\" ; }\n", "n");
  EXPECT_EQ(vertexOnly->GetSuperMaterial()->pairProgram, nullptr);
  EXPECT_EQ(vertexOnly->m_altVertex, nullptr);
  EXPECT_EQ(vertexOnly->InstanceLimit(0), 3u);
  // "w.0lights" was left out for want of an effect, so its 5 is not used and neither is the 3 of
  // "w": without a variant the limit is 1.
  EXPECT_EQ(vertexOnly->InstanceLimit(1), 1u);
}

TEST_F(FXMaterialTest, TheFirstTechniqueThatBuildsIsKept) {
  GKGLEffect* effect = Effect();
  Program(kFragmentProgram, "good", effect, 1);
  Program(kVertexProgram, "vs", effect, 6);
  WritePicture("base.png");
  // The chain is tried in order. "missingpass" names no effect, "fast" asks for a program that is
  // not there, and "safe" builds.
  const std::string text =
      "InfoList \"chain\" { - \"missingpass\" ; - \"fast\" ; - \"safe\" ; }\n"
      "Effect \"fast\" { FXMat { PixelProgram = \"absent\" ; } }\n"
      "Effect \"safe\" { FXMat { PixelProgram = \"good\" ; VertexProgram = \"vs\" ; Texture = \"/BaseTex\" ;\n"
      "                          Illum = \"_glowlevel\" ; SpecularPower = \"_shine\" ; Blend = \"oneone\" ; }\n"
      "                  FXMat { Texture = \"/Nothing\" ; Illum = \"0.5\" ; } }\n"
      "FXMat \"m\" { Techniques = \"chain\" ; BaseTex = \"base.png\" ; SpecularColor = \"0.5 0.5 0.5 0\" ; }\n"
      "FXMat \"lost\" { Techniques = \"nolist\" ; }\n";
  FXMaterial* m = Build(text);
  // One line in all: a technique that names no effect is reported, while "fast" failing to build
  // is passed over in silence.
  EXPECT_EQ(log.text, "Error: NULL passes for technique 'missingpass' in effect 'm!\n");
  // Both passes come from "safe"; nothing of the techniques that failed is kept.
  ASSERT_EQ(m->PassCount(), 2);
  const FXMaterial* first = m->Pass(0);
  const SuperMaterial* render = m->GetSuperMaterial();
  // The first pass's state is the material's own.
  ASSERT_NE(first->GetSuperMaterial()->textures[0], nullptr);
  // "/BaseTex" was looked up in "m", which gave base.png, and the material's own render state
  // shows the very same texture.
  EXPECT_EQ(render->textures[0], first->GetSuperMaterial()->textures[0]);
  EXPECT_EQ(render->fragmentProgram, first->GetSuperMaterial()->fragmentProgram);
  EXPECT_EQ(render->flags, 0x401u);
  // The pass sets no specular colour of its own. The fourth number in the text is 0, but alpha
  // comes out as 1.
  EXPECT_EQ(Of(render->specular), (Colour{0.5f, 0.5f, 0.5f, 1}));  // from the outer definition
  EXPECT_EQ(m->InstanceLimit(0), 6u);
  // "_name" binds instead of setting; "/key" of a key the outer lacks is
  // absent (so the second pass has no texture).
  EXPECT_FLOAT_EQ(first->GetSuperMaterial()->selfIllumination, 0.0f);
  ASSERT_EQ(first->m_bindings[0].size(), 2u);
  EXPECT_EQ(first->m_bindings[0][0].name, "glowlevel");
  EXPECT_EQ(first->m_bindings[0][0].id, kFXParamIllum);
  EXPECT_EQ(first->m_bindings[0][1].name, "shine");
  // A key can be bound without an id: the name "shine" is still recorded, but with kFXParamNone.
  EXPECT_EQ(first->m_bindings[0][1].id, kFXParamNone);
  EXPECT_EQ(m->Pass(1)->GetSuperMaterial()->textures[0], nullptr);
  EXPECT_FLOAT_EQ(m->Pass(1)->GetSuperMaterial()->selfIllumination, 0.5f);

  // The second build is to be judged by its own messages alone.
  log.text.clear();
  FXMaterial* lost = Build(text, "lost");
  EXPECT_EQ(log.text, "Error: NULL technique list for effect 'lost', technique 'nolist'!\n");
  EXPECT_EQ(lost->PassCount(), 0);
  // Even with no technique and no pass there is a render material, so callers need not check for
  // null.
  EXPECT_NE(lost->GetSuperMaterial(), nullptr);
}

TEST_F(FXMaterialTest, ProgramConstantsOnlyForParametersTheProgramHas) {
  // A handle's index is the parameter's place in these lists: "tint" is 0 and "gain" is 1.
  supervisortest::FakeEffect* pixel = Effect({"tint", "gain"});
  supervisortest::FakeEffect* vertex = Effect({"wave"});
  Program(kFragmentProgram, "p", pixel);
  Program(kVertexProgram, "v", vertex);
  FXMaterial* m = Build(
      "FXMat \"m\" { PixelProgram = \"p\" ; VertexProgram = \"v\" ; PP_tint = \"1 0 0\" ; PP_none = \"1\" ;\n"
      "  PP_gain = \"_loud\" ; VP_wave = \"2 3 4 5 6\" ; VP_tint = \"9\" ; }\n");
  // Five keys give two constants. PP_none and VP_tint name parameters that their own program
  // lacks, even though the pixel program does have a "tint", and PP_gain becomes a binding.
  ASSERT_EQ(m->m_constants[0].size(), 2u);
  const FXProgramConstant& tint = m->m_constants[0][0];  // in key order
  EXPECT_EQ(tint.effect, pixel);
  EXPECT_EQ(tint.id, kFXParamPixelConstant);
  EXPECT_EQ(tint.handle.index, 0);
  // With three numbers given, the fourth is 1.
  EXPECT_EQ(Of(tint.value), (Colour{1, 0, 0, 1}));
  const FXProgramConstant& wave = m->m_constants[0][1];
  EXPECT_EQ(wave.effect, vertex);
  EXPECT_EQ(wave.id, kFXParamVertexConstant);
  // Four numbers are kept; the 6 is dropped.
  EXPECT_EQ(Of(wave.value), (Colour{2, 3, 4, 5}));
  ASSERT_EQ(m->m_bindings[0].size(), 1u);
  EXPECT_EQ(m->m_bindings[0][0].name, "loud");
  EXPECT_EQ(m->m_bindings[0][0].effect, pixel);
  EXPECT_EQ(m->m_bindings[0][0].handle.index, 1);
  EXPECT_TRUE(m->m_constants[1].empty());  // no ".0lights" programs
}

TEST_F(FXMaterialTest, EnvelopesDriveTheColourFromTheGivenOne) {
  // Channels: alpha, red, green, blue; linear keys at 0 and 2.
  File("fx/keys.env", "LWMO\n1\n4\n2\n0.25 0 0.5 0.75\n0 1 0 0 0\n0.75 1 0.5 0.25\n2 1 0 0 0\n");
  File("fx/nokeys.env", "LWMO\n1\n4\n0\n");
  struct Case {
    const char* path;
    bool kept;
    Colour colour;  // at age 0
    bool animates;
  };
  // An envelope without keys is dropped and leaves plain white, which does not animate. With a
  // missing file the three colours differ, so the material still animates although it has no
  // envelope.
  const Case cases[] = {
      {"fx/keys.env", true, {0, 0.5f, 0.75f, 0.25f}, true},
      {"fx/nokeys.env", false, {1, 1, 1, 1}, false},
      // The given colour is the final one; the others keep what they were.
      {"fx/missing.env", false, {1, 0.5f, 0, 0.5f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FXDefinition d(kFXMat, nullptr);
    d.SetParameter("Envelope", c.path);
    d.SetParameter("RGBInitial", "1 0.5");
    d.SetParameter("AlphaInitial", "0.5");
    d.SetParameter("RGBPeak", "0 0 0");  // not read with an envelope
    FXMaterial m(&d);
    EXPECT_EQ(m.m_envelope != nullptr, c.kept);
    EXPECT_FLOAT_EQ(m.m_finalTime, 0.0f);
    EXPECT_EQ(Of(m.GetSuperMaterial()->diffuse), c.colour);
    EXPECT_EQ(m.Animates(), c.animates);
    if (c.kept) {
      // Age 2 falls on the last key, 0.75 1 0.5 0.25, with alpha again moved to the end.
      m.SetAge(2.0f);
      EXPECT_EQ(Of(m.GetSuperMaterial()->diffuse), (Colour{1, 0.5f, 0.25f, 0.75f}));
    }
  }
}

TEST_F(FXMaterialTest, TextureAnimationFillsSlotZeroFromAList) {
  for (const char* name : {"f0.png", "f1.png", "base.png"}) WritePicture(name);
  FXMaterial* animated = Build(
      "TextureList \"frames\" { - \"f0.png\" ; - \"f1.png extra\" ; - \"\" ; }\nTextureList \"none\" { }\n"
      "FXMat \"m\" { TextureAnim = \"frames\" ; TextureAnimRate = \"4\" ; Texture = \"base.png\" ; }\n"
      "FXMat \"still\" { TextureAnim = \"none\" ; Texture = \"base.png\" ; }\n");
  // Each row makes a frame, so the row without a word keeps its place as a null one instead of
  // shortening the list. Of "f1.png extra" the first word names the picture.
  ASSERT_EQ(animated->m_frames.size(), 3u);
  EXPECT_EQ(animated->m_frames[2], nullptr);  // a row without a word
  EXPECT_FLOAT_EQ(animated->m_frameRate, 4.0f);
  // The animation wins over the Texture key: slot 0 shows the first frame and not base.png.
  EXPECT_EQ(animated->GetSuperMaterial()->textures[0], animated->m_frames[0]);
  EXPECT_EQ(animated->m_frames[0]->flags, 0x101);
  EXPECT_EQ(animated->InstanceLimit(0), 1u);
  // A list without rows animates nothing: the texture stays.
  auto still = std::make_unique<FXMaterial>(info.FindDefinition("still"));
  EXPECT_TRUE(still->m_frames.empty());
  ASSERT_NE(still->GetSuperMaterial()->textures[0], nullptr);
  EXPECT_FALSE(still->Animates());

  // Releasing lets the frames go and empties slot 0.
  SuperTexture* frame = animated->m_frames[1];
  const int32_t references = frame->references;
  animated->Release();
  EXPECT_TRUE(animated->m_frames.empty());
  EXPECT_EQ(animated->GetSuperMaterial()->textures[0], nullptr);
  EXPECT_EQ(frame->references, references - 1);
}

// Materials of one name share the render core's material of that name; the
// frame its slot 0 shows is held there like any texture of a slot, so that
// one material's loading or end never lets go of what the other's frames
// hold: once both are gone, each frame has exactly the references it had.
TEST_F(FXMaterialTest, MaterialsOfOneNameEachKeepTheirFrames) {
  for (const char* name : {"f0.png", "f1.png"}) WritePicture(name);
  // The test holds a reference of its own to each frame, so both outlive the two materials and
  // their counts can still be read at the end.
  SuperTexture* frames[2] = {g_supervisor->GetTexture("f0.png", 0), g_supervisor->GetTexture("f1.png", 0)};
  ASSERT_TRUE(frames[0] && frames[1]);
  const int32_t before[2] = {frames[0]->references, frames[1]->references};
  const std::string text =
      "TextureList \"frames\" { - \"f0.png\" ; - \"f1.png\" ; }\n"
      "FXMat \"m\" { TextureAnim = \"frames\" ; TextureAnimRate = \"4\" ; }\n";
  FXMaterial* first = Build(text);
  // At rate 4 a frame lasts 0.25: 0.3 * 4 = 1.2 shows frame 1, 0.05 * 4 = 0.2 shows frame 0, and
  // 0.35 * 4 = 1.4 shows frame 1 again.
  first->SetAge(0.3f);  // shows the second frame
  FXMaterial* second = Build(text);
  ASSERT_EQ(second->GetSuperMaterial(), first->GetSuperMaterial());
  second->SetAge(0.05f);  // the first frame
  // The second material's age decides what the first one shows, as both write to slot 0 of the
  // same render material.
  EXPECT_EQ(first->GetSuperMaterial()->textures[0], frames[0]);
  first->SetAge(0.35f);
  EXPECT_EQ(first->GetSuperMaterial()->textures[0], frames[1]);
  // The order matters to the test: the first lets go while the second still uses the shared slot,
  // and the counts are compared once both are done.
  first->Release();
  second->Release();
  EXPECT_EQ(first->GetSuperMaterial()->textures[0], nullptr);
  EXPECT_EQ(frames[0]->references, before[0]);
  EXPECT_EQ(frames[1]->references, before[1]);
  // Gives back the test's own references, after the last look at the counts.
  for (SuperTexture* frame : frames) g_supervisor->ReleaseTexture(frame);
}

TEST_F(FXMaterialTest, SpecularAndAmbientAreLinearWhileLinearLightingIsOn) {
  // The switch is global and the colours are converted while the material is built, so it is on
  // for the build and off again before anything is checked.
  SetLinearLighting(true);
  FXMaterial* m = Build("FXMat \"m\" { SpecularColor = \"0.5 1 0 0.2\" ; Ambient = \"0.5\" ; Factor = \"0.5 0.25\" ; }\n");
  SetLinearLighting(false);
  const SuperMaterial* r = m->GetSuperMaterial();
  // The text gives 0.2 as the fourth number, but specular alpha is expected as 1.
  float linear[4] = {0.5f, 1, 0, 1};
  float expected[4];
  // On again, so that the expected colour is worked out under the same setting as the material's.
  SetLinearLighting(true);
  CopyColorToLinear(linear, expected);
  SetLinearLighting(false);
  EXPECT_EQ(Of(r->specular), Of(expected));
  EXPECT_LT(r->ambient[0], 0.5f);
  // Numbers missing from Ambient and Factor are 1, whereas those missing from RGBInitial are 0.
  EXPECT_EQ(r->ambient[1], 1.0f);
  EXPECT_EQ(Of(r->extra), (Colour{0.5f, 0.25f, 1, 1}));  // not converted
}

}  // namespace
}  // namespace fxtest
