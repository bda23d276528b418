// Compiled on its own: its helpers share names with other tests of the folder.
// Vertex-program effects: which parameters a compiled program has, what each
// draw sets on them, and the mesh-part buffers in the program's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/gkvpeffect.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "tests/gk/supervisor/fakeeffect.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace {

using supervisortest::FakeEffect;

// Every parameter name of the vocabulary, an instancing program's arrays
// declared with 32 elements.
const std::vector<std::string> kAllNames = {"ModelViewProj_matrix",
                                            "ModelView_matrix",
                                            "View_matrix",
                                            "Proj_matrix",
                                            "ModelViewProj_matrix_Right",
                                            "ModelView_matrix_Right",
                                            "stereoInfo",
                                            "Model_matrix",
                                            "ModelInverseTranspose_matrix",
                                            "Model_matrix_array[32]",
                                            "ModelInverseTranspose_matrix_array[32]",
                                            "View0ToLight_matrix",
                                            "View1ToLight_matrix",
                                            "View2ToLight_matrix",
                                            "View3ToLight_matrix",
                                            "light0VecO",
                                            "light0Vec",
                                            "light0VecW",
                                            "light0color",
                                            "light1VecO",
                                            "light1VecV",
                                            "light1VecW",
                                            "light1color",
                                            "diffuseMaterial",
                                            "specularMaterial",
                                            "ambientcolor",
                                            "illumMaterial",
                                            "eyePosO",
                                            "eyePosW",
                                            "time",
                                            "foginfo",
                                            "fogcolor",
                                            "refractionSourceScale"};

// Flattens in row order: m[r][c] becomes element 4 * r + c, so the x translation m[0][3] is
// element 3 and the last row starts at element 12.
std::vector<float> Floats(const Matrix4& m) { return std::vector<float>(&m.m[0][0], &m.m[0][0] + 16); }

// googletest builds a new fixture for each TEST_F, so recorder, program and material start afresh;
// the time parameter does not, its value being shared by programs. A test prepares gl and
// material, calls Compile, then Bind, and reads what the draw left in the fake.
class VPEffectTest : public testing::Test {
 protected:
  // A generic program compiled to a fake effect of the names.
  void Compile(std::vector<std::string> names) {
    // The fixture owns the fake and the program gets a bare pointer. That pointer has to be
    // renewed before LookupParameters, since this assignment destroys the fake of an earlier
    // Compile.
    effect = std::make_unique<FakeEffect>(std::move(names));
    program.m_driverEffect = effect.get();
    program.LookupParameters(&gl);
  }
  // Needs a Compile first, as effect is null until then. Dropping the earlier sets leaves only
  // those of this draw; index is the instance number, seen as the @n suffix in Names().
  void Bind(int32_t index = 0) {
    effect->sets.clear();
    program.BindParameters(&gl, &material, index);
  }

  kestest::RecordingGKGL gl;
  GKVPEffect program{kVertexFormatOneTexCoord};
  std::unique_ptr<FakeEffect> effect;
  SuperMaterial material;
};

TEST_F(VPEffectTest, LookupFindsTheParametersAndTheInstanceLimit) {
  struct Case {
    std::vector<std::string> names;
    int32_t limit;
    // Bit n stands for entry n of kAllNames, counted from 0: 0x20000600 is bits 9, 10 and 29, the
    // two arrays and time.
    uint64_t mask;
  };
  // In the first two rows the array size becomes the instance limit. With Model_matrix beside the
  // array both are found (bits 7 and 9), yet the limit is 1. Beside ModelViewProj_matrix the
  // 24-element array is not found, though kAllNames shows that the 32-element one is. light0VecV
  // is a second spelling of light0Vec and fills the same bit 16: 0x180010000 is bits 16, 31 and
  // 32.
  const Case cases[] = {
      {{"Model_matrix_array[24]"}, 24, 0x200},
      {{"Model_matrix_array[24]", "ModelInverseTranspose_matrix_array[24]", "time"}, 24, 0x20000600},
      {{"Model_matrix", "Model_matrix_array[32]"}, 1, 0x280},
      {{"ModelViewProj_matrix", "Model_matrix_array[24]"}, 1, 0x1},
      {{"Model_matrix_array[41]"}, 1, 0},
      {{"light0VecV", "refractionSourceScale", "fogcolor"}, 1, 0x180010000},
      {{}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    Compile(c.names);
    EXPECT_EQ(program.m_instanceLimit, c.limit);
    EXPECT_EQ(program.Mask(), c.mask);
  }
  Compile(kAllNames);
  EXPECT_EQ(program.Mask(), (uint64_t{1} << 33) - 1);

  // Released, no parameter is left; without an effect nothing is looked up.
  program.Release(&gl);
  EXPECT_EQ(program.Mask(), 0u);
  EXPECT_EQ(effect->releases, GKBaseVPEffect::kParameterCount);
  // The stale 7 shows that a lookup puts the limit back to 1 even when there is no effect to ask.
  program.m_instanceLimit = 7;
  program.m_driverEffect = nullptr;
  program.LookupParameters(&gl);
  EXPECT_EQ(program.m_instanceLimit, 1);
  program.BindParameters(&gl, &material, 0);
}

TEST_F(VPEffectTest, ADrawSetsOnlyWhatTheProgramHasAndLaterInstancesOnlyTheArrays) {
  Compile({"diffuseMaterial", "Model_matrix_array[8]"});
  Bind(0);
  // The array comes first although it was declared second: sets follow the order of the
  // vocabulary, not that of the program.
  EXPECT_EQ(effect->Names(), (std::vector<std::string>{"Model_matrix_array[8]@0", "diffuseMaterial@0"}));

  Compile(kAllNames);
  Bind(0);
  EXPECT_EQ(effect->sets.size(), 33u);
  // Instance 3 writes element 3 of the two arrays and leaves out the other 31 parameters.
  Bind(3);
  EXPECT_EQ(effect->Names(),
            (std::vector<std::string>{"Model_matrix_array[32]@3", "ModelInverseTranspose_matrix_array[32]@3"}));
}

TEST_F(VPEffectTest, MatricesComeFromTheDriverMultipliedProjectionViewModel) {
  Matrix4 model = Matrix4::Identity(), view = Matrix4::Identity(), projection = Matrix4::Identity();
  model.Translate(1, 2, 3);
  Matrix4FromAxisAngle(view, 0, 1, 0, 0.5f);
  // These elements make x' = 2x and w' = z. Such a projection does not commute with the view's
  // rotation, so a wrong order of factors shows.
  projection.m[0][0] = 2;
  projection.m[3][2] = 1;
  projection.m[3][3] = 0;
  gl.Answer("GetModelMatrix", Floats(model));
  gl.Answer("GetViewMatrix(0)", Floats(view));
  gl.Answer("GetProjectionMatrix(0)", Floats(projection));
  Compile(kAllNames);
  Bind();
  Matrix4 pv, pvm, vm;
  // The grouping is (projection * view) * model. The comparisons below are exact, and float
  // products grouped as projection * (view * model) may differ in the last bits.
  Matrix4Multiply(projection, view, pv);
  Matrix4Multiply(pv, model, pvm);
  Matrix4Multiply(view, model, vm);
  EXPECT_EQ(effect->Last("ModelViewProj_matrix"), Floats(pvm));
  EXPECT_EQ(effect->Last("ModelView_matrix"), Floats(vm));
  EXPECT_EQ(effect->Last("View_matrix"), Floats(view));
  EXPECT_EQ(effect->Last("Proj_matrix"), Floats(projection));
  EXPECT_EQ(effect->Last("Model_matrix"), Floats(model));
  // The inverse transpose of a translation: its translation in the last row,
  // of which only the first three rows count.
  const std::vector<float> it = effect->Last("ModelInverseTranspose_matrix");
  // The inverse moves by (-1, -2, -3), which the transpose puts in elements 12 to 14, just behind
  // the 12 compared here.
  EXPECT_EQ(std::vector<float>(it.begin(), it.begin() + 12), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
  // The right eye's camera is camera 1 (identity here).
  EXPECT_EQ(effect->Last("ModelView_matrix_Right"), Floats(model));
}

TEST_F(VPEffectTest, MaterialColoursStereoFogAndTime) {
  Compile(kAllNames);
  material.diffuse[0] = 0.5f;
  material.diffuse[1] = 0.25f;
  material.diffuse[2] = 1.0f;
  material.diffuse[3] = 0.75f;
  // A value that must not reach the effect: the fourth specular component comes from
  // specularExponent, and the draw must leave this 9 in the material untouched.
  material.specular[3] = 9;
  material.specularExponent = 16;
  struct Case {
    float selfIllumination;
    std::vector<float> diffuse;
  };
  // Full self-illumination blacks out the diffuse colour and sets its alpha to 1; at 0.999 the
  // material's own colour and alpha go through. illumMaterial is scaled from the material's
  // diffuse, not from the blacked-out one: 0.5 * 1 = 0.5 in the first case, 0.5 * 0.999 = 0.4995
  // in the second.
  for (const Case& c : {Case{1.0f, {0, 0, 0, 1}}, Case{0.999f, {0.5f, 0.25f, 1.0f, 0.75f}}}) {
    material.selfIllumination = c.selfIllumination;
    Bind();
    EXPECT_EQ(effect->Last("diffuseMaterial"), c.diffuse) << c.selfIllumination;
    EXPECT_FLOAT_EQ(effect->Last("illumMaterial")[0], 0.5f * c.selfIllumination);
  }
  EXPECT_EQ(effect->Last("specularMaterial"), (std::vector<float>{0, 0, 0, 16}));
  EXPECT_EQ(material.specular[3], 9);

  for (const auto& [stereo, info] : {std::pair{0, std::vector<float>{0, 1}}, {1, std::vector<float>{0.5f, 0.5f}}}) {
    gl.ClearAnswers();
    gl.Answer("GetOption(10)", int64_t{stereo});
    Bind();
    EXPECT_EQ(effect->Last("stereoInfo"), info) << stereo;
  }

  // Each set advances the shared time, whichever program sets it.
  GKVPEffect other(kVertexFormatOneTexCoord);
  FakeEffect otherEffect({"time"});
  other.m_driverEffect = &otherEffect;
  other.LookupParameters(&gl);
  Bind();
  // Only differences are checked, because the draws above have already moved the shared time. The
  // other program's draw adds 0.001 and the next one here another 0.001, hence 0.002.
  const float first = effect->Last("time")[0];
  other.BindParameters(&gl, &material, 0);
  Bind();
  EXPECT_NEAR(otherEffect.Last("time")[0] - first, 0.001f, 1e-6f);
  EXPECT_NEAR(effect->Last("time")[0] - first, 0.002f, 1e-6f);
  EXPECT_EQ(effect->Last("refractionSourceScale"), (std::vector<float>{1, 1}));
}

TEST_F(VPEffectTest, LightsAndTheEyeInWorldViewAndObjectSpace) {
  // The model turned a quarter about y and moved to (10, 0, 0); the eye of
  // camera 2 at (10, 0, 5).
  Matrix4 model = Matrix4::Identity();
  Matrix4FromAxisAngle(model, 0, 1, 0, 1.5707964f);
  model.m[0][3] = 10;
  gl.Answer("GetModelMatrix", Floats(model));
  const Float3 eye{10, 0, 5}, forward{0, 0, 1}, up{0, 1, 0};
  // The eye comes from camera 2 while the view matrix is that of camera 0, which stays identity;
  // so light0Vec equals light0VecW below.
  gl.SetLookAt(2, &eye, &forward, &up);
  GKLight sun;
  sun.m_pos = Float3{2, 0, 0};
  sun.m_lightcolor[0] = 0.5f;
  ASSERT_EQ(gl.AddLight(&sun), 0);
  Compile(kAllNames);
  Bind();

  EXPECT_EQ(effect->Last("light0VecW"), (std::vector<float>{2, 0, 0, 1}));
  EXPECT_EQ(effect->Last("light0Vec"), (std::vector<float>{2, 0, 0, 1}));  // identity view
  EXPECT_EQ(effect->Last("light0color"), (std::vector<float>{0.5f, 0, 0, 1}));
  // Without light 1: black, pointing up.
  EXPECT_EQ(effect->Last("light1color"), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(effect->Last("light1VecW"), (std::vector<float>{0, 1, 0, 1}));

  // Object space undoes the model's rotation: the light along world x lies
  // along the object's rotated axis, normalised.
  Float3 back{model.m[0][0] * 2, model.m[0][1] * 2, model.m[0][2] * 2};
  NormalizeVector3(back);
  const std::vector<float> object = effect->Last("light0VecO");
  ASSERT_EQ(object.size(), 4u);
  EXPECT_NEAR(object[0], back.x, 1e-5f);
  EXPECT_NEAR(object[2], back.z, 1e-5f);
  EXPECT_EQ(object[3], 1);
  const std::vector<float> eyeObject = effect->Last("eyePosO");
  // (0, 0, 5) from the object's origin, rotated back by the transpose.
  EXPECT_NEAR(eyeObject[0], model.m[2][0] * 5, 1e-5f);
  EXPECT_NEAR(eyeObject[2], model.m[2][2] * 5, 1e-5f);
  EXPECT_EQ(eyeObject[3], 1);
  EXPECT_EQ(effect->Last("eyePosW"), (std::vector<float>{10, 0, 5, 1}));
  // sun lives on this test's stack and gl in the fixture, which outlives it, so the light is taken
  // out before sun goes.
  gl.RemoveLight(0);
}

// A part of n vertices with positions i, normals 10 + i, texture
// coordinates 100 + i (and 200 + i for the second set), and indices.
struct TestPart {
  GKPrimitive primitive;
  std::vector<float> positions, normals, texcoords;
  std::vector<uint16_t> indices{0, 1, 2, 2, 1, 0};
  MeshPart part;

  // The second texture set is appended whole after the first, not interleaved: with n = 3 it
  // starts at element 6, so vertex 1 has its pairs at elements 2 and 3 and at 8 and 9.
  TestPart(int32_t n, bool twoSets) {
    for (int i = 0; i < n * 3; ++i) positions.push_back(static_cast<float>(i));
    for (int i = 0; i < n * 3; ++i) normals.push_back(10.0f + static_cast<float>(i));
    for (int i = 0; i < n * 2; ++i) texcoords.push_back(100.0f + static_cast<float>(i));
    if (twoSets)
      for (int i = 0; i < n * 2; ++i) texcoords.push_back(200.0f + static_cast<float>(i));
    primitive.type = kPrimIndexedTriangleList | (twoSets ? kPrimTwoTexCoordSets : 0);
    primitive.count = n;
    // The pointers are taken once the vectors have stopped growing, since push_back may move their
    // storage. They point into this object, so a copied TestPart would still refer to the
    // original's data.
    primitive.positions = positions.data();
    primitive.normals = normals.data();
    primitive.texcoords = texcoords.data();
    primitive.indexCount = static_cast<int32_t>(indices.size());
    primitive.indices = indices.data();
    part.prim = &primitive;
  }
};

std::vector<float> VertexFloats(GKGLVB* vb) {
  // The cast holds only for buffers made by the recorder.
  const std::vector<uint8_t>& bytes = static_cast<kestest::RecordingVB*>(vb)->m_store.Bytes();
  std::vector<float> floats(bytes.size() / 4);
  std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
  return floats;
}

TEST(VPEffectBuffers, BuildsInterleavedVerticesAndIndices) {
  struct Case {
    bool twoSets;
    const char* create;
    std::vector<float> second;  // vertex 1
  };
  // The second CreateVB argument is the vertex size in bytes: 3 + 3 + 2 floats make 32, and two
  // more texture coordinates make 40. Vertex 1 is compared because a wrong stride would not show
  // in vertex 0.
  const Case cases[] = {
      {false, "CreateVB(3, 32, 274, 0)", {3, 4, 5, 13, 14, 15, 102, 103}},
      {true, "CreateVB(3, 40, 530, 0)", {3, 4, 5, 13, 14, 15, 102, 103, 202, 203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    kestest::RecordingGKGL gl;
    TestPart t(3, c.twoSets);
    GKVPEffect program(kVertexFormatOneTexCoord);
    EXPECT_EQ(program.BuildVertexBuffer(&gl, &t.part), 1);
    EXPECT_EQ(gl.CallsNamed("CreateVB"), std::vector<std::string>{c.create});
    EXPECT_EQ(gl.CallsNamed("CreateIB"), std::vector<std::string>{"CreateIB(12, 2, 0)"});
    ASSERT_NE(t.part.vb, nullptr);
    const std::vector<float> floats = VertexFloats(t.part.vb);
    const size_t stride = c.second.size();
    EXPECT_EQ(
        std::vector<float>(floats.begin() + static_cast<long>(stride), floats.begin() + 2 * static_cast<long>(stride)),
        c.second);
    ASSERT_NE(t.part.ib, nullptr);
    const std::vector<uint8_t>& ib = static_cast<kestest::RecordingIB*>(t.part.ib)->m_store.Bytes();
    ASSERT_EQ(ib.size(), 12u);
    EXPECT_EQ(std::memcmp(ib.data(), t.indices.data(), 12), 0);
  }
}

TEST(VPEffectBuffers, TheIndexBufferIsMadeWhenTheVertexBufferFails) {
  kestest::RecordingGKGL gl;
  gl.Answer("CreateVB", static_cast<void*>(nullptr));
  TestPart t(3, false);
  GKVPEffect program(kVertexFormatOneTexCoord);
  // 1 comes back even without a vertex buffer, so the result does not tell whether part.vb was
  // made.
  EXPECT_EQ(program.BuildVertexBuffer(&gl, &t.part), 1);
  EXPECT_EQ(t.part.vb, nullptr);
  EXPECT_NE(t.part.ib, nullptr);
  // The base class builds nothing.
  kestest::RecordingGKGL other;
  TestPart u(3, false);
  // Plain leaves BuildVertexBuffer as inherited, so the call below runs the base version.
  struct Plain : GKEffect {
    void LookupParameters(GKGL*) override {}
    void Release(GKGL*) override {}
  } plain;
  EXPECT_EQ(plain.BuildVertexBuffer(&other, &u.part), 1);
  EXPECT_EQ(other.Count("CreateVB"), 0u);
}

}  // namespace
