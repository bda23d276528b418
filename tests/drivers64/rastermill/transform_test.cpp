// Matrix stacks, camera, projection, viewport, scissor, fog and lights.
#include <cmath>
#include <string>

#include "gk/gkmatrix.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::RowMatrix;
using rastermill::TransformState;

// Drives the driver's transform calls and checks the results in two forms. The getters and
// builders give a Matrix4 with the translation in its last column, while Transform() shows the
// stored row-vector form, with the translation in elements 12 to 14, so many tests also check the
// transposition between the two. Each test makes its own driver and starts from its defaults.
// Within a test the calls build on each other, so their order matters. A reference taken from
// Transform() follows later calls, and only a copy keeps an earlier state.
constexpr float kEpsilon = 1e-6f;

// Fills row by row: the value at index 7 goes to m[1][3]. Callers pass exactly sixteen values,
// since a seventeenth would be written past the last row.
Matrix4 Rows(std::initializer_list<float> values) {
  Matrix4 m;
  int i = 0;
  for (float v : values) {
    m.m[i / 4][i % 4] = v;
    ++i;
  }
  return m;
}

// Goes on after a mismatch, so one run names each wrong element. An epsilon of 0 demands exact
// equality, which suits matrices that are only stored and read back.
void ExpectMatrix(const Matrix4& actual, const Matrix4& expected, float epsilon = kEpsilon) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual.m[i / 4][i % 4], expected.m[i / 4][i % 4], epsilon) << "element " << i;
}

Matrix4 ModelMatrix(CDirectX* driver) {
  Matrix4 m;
  driver->GetModelMatrix(&m);
  return m;
}

Matrix4 ProjectionMatrix(CDirectX* driver) {
  Matrix4 m;
  driver->GetProjectionMatrix(0, &m);
  return m;
}

TEST_F(DriverTest, StackSelectionClampsBelowAndIgnoresBeyondTheLastStack) {
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  EXPECT_EQ(t.selectedStack, 0);
  const struct {
    // The cases run in order on one driver, and an ignored n leaves the previous selection. A
    // valid n selects stack n + 1, so 4 gives 5. 1000 then keeps that 5, while INT32_MAX keeps the
    // 1 left by the 0 before it. Reordering the rows changes the expected values.
    int32_t n;
    int32_t selected;
  } cases[] = {{4, 5}, {5, 5}, {1000, 5}, {-7, 0}, {0, 1}, {INT32_MAX, 1}, {INT32_MIN, 0}};
  for (const auto& c : cases) {
    driver->SelectMatrixStack(c.n);
    EXPECT_EQ(t.selectedStack, c.selected) << c.n;
  }

  // The slots change the selected stack; the model matrix is stack 0's.
  driver->SelectMatrixStack(4);
  const Float3 v{1, 2, 3};
  driver->Translate(&v);
  ExpectMatrix(ModelMatrix(driver), Matrix4::Identity());
  EXPECT_EQ(t.stacks[5].Top().m[12], 1.0f);
  // Negative numbers select stack 0, so this Translate reaches the model matrix where the one on
  // stack 5 did not.
  driver->SelectMatrixStack(-1);
  driver->Translate(&v);
  const Matrix4 model = ModelMatrix(driver);
  EXPECT_EQ(model.m[0][3], 1.0f);
  EXPECT_EQ(model.m[1][3], 2.0f);
  EXPECT_EQ(model.m[2][3], 3.0f);
  EXPECT_EQ(model.m[3][3], 1.0f);
}

TEST_F(DriverTest, TheStacksPushSixteenLevelsAndPopToTheFirst) {
  CDirectX* driver = MakeDriver();
  const rastermill::MatrixStack& model = driver->Transform().stacks[0];
  const Matrix4 deep = Rows({2, 0, 0, 7, 0, 2, 0, 8, 0, 0, 2, 9, 0, 0, 0, 1});
  // Depth counts from 0: fifteen pushes reach index 15, the sixteenth level.
  for (int i = 0; i < 15; ++i) driver->PushMatrix();
  EXPECT_EQ(model.Depth(), 15);
  driver->LoadMatrix(&deep);
  driver->PushMatrix();  // on the last level: ignored
  EXPECT_EQ(model.Depth(), 15);
  ExpectMatrix(ModelMatrix(driver), deep);
  const Float3 shift{1, 1, 1};
  driver->Translate(&shift);
  // Five pops more than there are levels to leave; the extra ones must stop at depth 0. That level
  // was never written, so it still holds the identity, whereas the load and the shift changed only
  // the top.
  for (int i = 0; i < 20; ++i) driver->PopMatrix();
  EXPECT_EQ(model.Depth(), 0);
  ExpectMatrix(ModelMatrix(driver), Matrix4::Identity());

  // A pushed level starts as a copy of the one below.
  driver->LoadMatrix(&deep);
  driver->PushMatrix();
  ExpectMatrix(ModelMatrix(driver), deep);
  // Overwrites the pushed copy only. If the levels shared storage, the pop would uncover the
  // identity instead of deep.
  driver->LoadIdentity();
  driver->PopMatrix();
  ExpectMatrix(ModelMatrix(driver), deep);
}

TEST_F(DriverTest, TheMatrixSlotsPostMultiplyInTheInterfacesForm) {
  CDirectX* driver = MakeDriver();
  // top x T x S: a point scaled first, then moved.
  const Float3 move{1, 2, 3}, scale{2, 3, 4};
  driver->Translate(&move);
  driver->Scale(&scale);
  // The translation column stays 1, 2, 3 because the scale is applied to the point first. The
  // opposite order would give 2, 6, 12.
  ExpectMatrix(ModelMatrix(driver), Rows({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}));

  // MultMatrix takes the interface's form.
  const Matrix4 m = Rows({0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1});
  driver->LoadIdentity();
  driver->MultMatrix(&m);
  ExpectMatrix(ModelMatrix(driver), m);
  // A second multiply must build on the first, not replace it. Both factors are the same, so the
  // order of multiplication is settled by the translate and scale above, not here.
  driver->MultMatrix(&m);
  Matrix4 squared;
  Matrix4Multiply(m, m, squared);
  ExpectMatrix(ModelMatrix(driver), squared);
}

TEST_F(DriverTest, AQuaternionTurnsTheOtherWayFromItsAxisAndAngle) {
  CDirectX* driver = MakeDriver();
  const Float3 axis{1, 2, 2};  // normalised by Rotate, not by the quaternion
  const float angle = 0.7f;
  driver->Rotate(angle, &axis);
  const Matrix4 byAxis = ModelMatrix(driver);
  // The axis has length 3, so dividing by 3 makes the quaternion a unit one. Rotate gets the raw
  // axis and has to normalise it itself.
  const float s = std::sin(angle / 2) / 3.0f;
  const Quat q{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
  driver->LoadIdentity();
  driver->RotateQuaternion(&q);
  const Matrix4 byQuaternion = ModelMatrix(driver);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(byAxis.m[r][c], byQuaternion.m[c][r], 1e-6f) << r << "," << c;
  // Shows that the matrix is not symmetric; otherwise the transposed comparison above would also
  // hold for two equal rotations.
  EXPECT_NE(byAxis.m[0][1], byQuaternion.m[0][1]);

  // A zero axis stays zero: only the last diagonal element and the cosine terms survive.
  const Float3 none{0, 0, 0};
  driver->LoadIdentity();
  driver->Rotate(angle, &none);
  const float c = std::cos(angle);
  ExpectMatrix(ModelMatrix(driver), Rows({c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1}));
}

TEST_F(DriverTest, TheBuildersAnswerTheInterfacesFormAndChangeNothing) {
  CDirectX* driver = MakeDriver();
  // A copy, not a reference, so that the state before the builders ran can be compared at the end.
  const TransformState before = driver->Transform();
  Matrix4 out;
  const Float3 min{-2, -2, 0.2f}, max{2, 2, 20};
  driver->MakeOrthoMatrix(&out, &min, &max);
  // The depth range is 20 - 0.2 = 19.8, which gives the scale 1 / 19.8 and the offset -0.2 / 19.8.
  // Depth thus runs from 0 at the near plane to 1 at the far one.
  ExpectMatrix(out, Rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.050505053f, -0.010101011f, 0, 0, 0, 1}));

  const Float3 eye{0, 0, -5}, direction{0, 0, 1}, up{0, 1, 0};
  driver->MakeLookAtMatrix(&out, &eye, &direction, &up);
  ExpectMatrix(out, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1}));

  // A 90 degree field gives a vertical scale of 1 / tan(45) = 1, and the aspect 0.75 multiplies
  // the horizontal one. The depth terms are 101 / 100 = 1.01 and -1 x 1.01.
  driver->MakePerspectiveMatrix(&out, 90, 0.75f, 1, 101);
  ExpectMatrix(out, Rows({0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, -1.01f, 0, 0, 1, 0}), 1e-6f);

  EXPECT_EQ(driver->Transform().projection, before.projection);
  EXPECT_EQ(driver->Transform().view, before.view);
  EXPECT_EQ(driver->Transform().stacks[0].Top(), before.stacks[0].Top());
  driver->MakeOrthoMatrix(nullptr, &min, &max);  // no destination: nothing
}

TEST_F(DriverTest, TheCameraMakesTheViewAndTheProduct) {
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  EXPECT_EQ(t.view, RowMatrix{});  // nothing computed yet
  const Float3 eye{0, 0, -5}, direction{0, 0, 1}, up{0, 1, 0};
  // The first argument is 2 here but 0 and 1 in the getters below, and the same camera still comes
  // back.
  driver->SetLookAt(2, &eye, &direction, &up);
  Matrix4 view;
  driver->GetViewMatrix(0, &view);
  ExpectMatrix(view, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1}));

  Float3 gotEye, gotDirection;
  // The null shows that a caller may leave out a vector it does not want.
  driver->GetLookAt(1, &gotEye, &gotDirection, nullptr);
  EXPECT_EQ(gotEye.z, -5.0f);
  EXPECT_EQ(gotDirection.z, 1.0f);

  driver->SetFieldOfView(90);
  // The field is set in degrees and read back in radians.
  EXPECT_EQ(driver->GetFieldOfView(), 1.5707964f);
  EXPECT_EQ(t.viewProjection, rastermill::Multiply(t.view, t.projection));

  // A view given through the interface comes back unchanged.
  const Matrix4 given = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  driver->SetViewMatrix(&given);
  driver->GetViewMatrix(0, &view);
  ExpectMatrix(view, given, 0);
  // The 4 given at row 0, column 3 is stored transposed, as element 12.
  EXPECT_EQ(t.view.m[12], 4.0f);  // row-vector form inside
  EXPECT_EQ(t.viewProjection, rastermill::Multiply(t.view, t.projection));
  driver->SetProjectionMatrix(&given);
  ExpectMatrix(ProjectionMatrix(driver), given, 0);
}

TEST_F(DriverTest, TheStereoShiftMovesTheProjectionSidewaysAndSurvivesTheDepthTerms) {
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  driver->SetOption(10, 1);
  driver->SetOption(12, 64);
  driver->SetFieldOfView(60);
  EXPECT_FLOAT_EQ(t.projection.m[8], -0.032f);
  EXPECT_FLOAT_EQ(ProjectionMatrix(driver).m[0][2], -0.032f);

  driver->SetNearPlane(2);
  driver->SetFarPlane(202);
  EXPECT_FLOAT_EQ(t.projection.m[8], -0.032f);
  // From the planes 2 and 202: 202 / 200 = 1.01, and element 14 is -2 x 1.01. Moving a plane
  // rewrites these depth terms but must leave the shift in element 8.
  EXPECT_FLOAT_EQ(t.projection.m[10], 1.01f);
  EXPECT_FLOAT_EQ(t.projection.m[14], -2.02f);
  EXPECT_EQ(driver->GetNearPlane(), 2.0f);
  EXPECT_EQ(driver->GetFarPlane(), 202.0f);

  // The builder places the shift where the driver's own projection has it.
  Matrix4 built;
  driver->MakePerspectiveMatrix(&built, 60, 1, 2, 202);
  ExpectMatrix(built, ProjectionMatrix(driver));

  // The offset projection is built without the shift.
  const Float3 scale{1, 1, 1}, offset{0, 0, 0};
  driver->SetProjectionOffset(&scale, &offset);
  EXPECT_EQ(t.projection.m[8], 0.0f);

  // An orthographic projection keeps its other terms when the planes move.
  const Float3 min{-2, -2, 0.2f}, max{2, 2, 20};
  driver->SetOrthographic(&min, &max);
  EXPECT_EQ(t.projection.m[0], 0.5f);
  driver->SetNearPlane(1);
  EXPECT_EQ(t.projection.m[0], 0.5f);
  // Elements 15 and 11 are 1 and 0 in an orthographic projection, the reverse of a perspective
  // one, so these checks catch a plane change that rebuilds the wrong kind.
  EXPECT_EQ(t.projection.m[15], 1.0f);
  EXPECT_EQ(t.projection.m[11], 0.0f);
}

TEST_F(DriverTest, AViewportIsAFractionOfTheRenderSizeAndSetsTheAspect) {
  SetOutputModes({{1600, 900}});
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->m_width, 1600);
  const TransformState& t = driver->Transform();
  kd3d11::EnableTrace(true);
  // Starts the counts from zero, leaving out the calls made while the device was set up.
  kd3d11::ClearTrace();
  driver->SetViewport(0, 0, 0.5f, 1);
  EXPECT_EQ(kd3d11::TraceCount("RSSetViewports"), 1u);
  EXPECT_EQ(t.pixelViewport.Width, 800.0f);
  EXPECT_EQ(t.pixelViewport.Height, 900.0f);
  EXPECT_EQ(t.pixelViewport.MaxDepth, 1.0f);
  // The aspect is height over width, 900 / 800, and it multiplies the horizontal scale of the
  // projection.
  EXPECT_EQ(t.aspect, 1.125f);
  const Matrix4 p = ProjectionMatrix(driver);
  EXPECT_FLOAT_EQ(p.m[0][0], 1.125f * p.m[1][1]);

  // With an origin: left = width x x + w x origin.x; the aspect stays.
  driver->SetViewportOrigin(10, 20);
  // Changing the origin alone already sends the viewport to the device again.
  EXPECT_EQ(kd3d11::TraceCount("RSSetViewports"), 2u);
  driver->SetViewport(0.5f, 0.25f, 0.5f, 0.5f);
  // 1600 x 0.5 + 0.5 x 10 = 805, and the top is 900 x 0.25 + 0.5 x 20 = 235.
  EXPECT_EQ(t.pixelViewport.TopLeftX, 805.0f);
  EXPECT_EQ(t.pixelViewport.TopLeftY, 235.0f);
  EXPECT_EQ(t.pixelViewport.Width, 800.0f);
  EXPECT_EQ(t.pixelViewport.Height, 450.0f);
  float f[4];
  driver->GetViewport(f);
  EXPECT_EQ(f[1], 0.25f);
  float ox = 0, oy = 0;
  driver->GetViewportOrigin(&ox, &oy);
  EXPECT_EQ(oy, 20.0f);

  // A viewport without width gives the aspect 1.0.
  driver->SetViewportOrigin(0, 0);
  driver->SetViewport(0, 0, 0, 1);
  EXPECT_EQ(t.aspect, 1.0f);

  // The scissor rectangle, truncated to pixels, from the origin too.
  driver->SetViewportOrigin(10, 20);
  driver->SetScissor(0.25f, 0.5f, 0.5f, 0.2505f);
  EXPECT_EQ(kd3d11::TraceCount("RSSetScissorRects"), 1u);
  // Here the origin is added whole, not scaled by the size as for the viewport: 400 + 10 = 410 and
  // 450 + 20 = 470. The bottom is 470 + 225.45, cut to 695.
  EXPECT_EQ(t.scissorRect.left, 410);
  EXPECT_EQ(t.scissorRect.top, 470);
  EXPECT_EQ(t.scissorRect.right, 1210);
  EXPECT_EQ(t.scissorRect.bottom, 695);
  driver->GetScissor(f);
  EXPECT_EQ(f[3], 0.2505f);
  driver->SetScissor(1e30f, -1e30f, 0, std::nanf(""));  // held, not overflowed
  EXPECT_EQ(t.scissorRect.left, INT32_MAX);
  EXPECT_EQ(t.scissorRect.top, INT32_MIN);
  // The height is not a number, so neither is the bottom edge, and it becomes 0.
  EXPECT_EQ(t.scissorRect.bottom, 0);
}

TEST_F(DriverTest, AViewportSetBeforeTheDeviceIsAppliedWhenItIsRestored) {
  SetOutputModes({{1600, 900}});
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  driver->SetViewport(0, 0, 0.5f, 1);  // on the size of construction
  EXPECT_EQ(t.pixelViewport.Width, static_cast<float>(driver->m_width) * 0.5f);
  EXPECT_EQ(t.projection, RowMatrix{});  // kept, not yet applied
  const Float3 eye{1, 2, 3}, direction{0, 0, 1}, up{0, 1, 0};
  driver->SetLookAt(0, &eye, &direction, &up);
  // Setting the mode brings the device, and the kept fraction is worked out again on the new size:
  // half of 1600 is 800.
  ASSERT_EQ(driver->SetMode(0, "x"), 1);
  EXPECT_EQ(t.pixelViewport.Width, 800.0f);
  EXPECT_EQ(t.aspect, 1.125f);
  EXPECT_FLOAT_EQ(t.projection.m[0], 1.125f * t.projection.m[5]);
  EXPECT_EQ(t.view.m[12], -1.0f);
  EXPECT_EQ(t.viewProjection, rastermill::Multiply(t.view, t.projection));
}

TEST_F(DriverTest, FogKeepsItsColourBitAndTheAmbientItsFourthComponent) {
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  EXPECT_EQ(t.fogDensity, 1.0f);
  EXPECT_EQ(t.fogEnd, 1000.0f);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  driver->SetFogColor(colour);
  driver->EnableFog(1);
  EXPECT_EQ(driver->IsFogEnabled(), 1);
  driver->EnableFog(0);
  EXPECT_EQ(driver->IsFogEnabled(), 0);
  // Equality, not a bit test: switching fog off clears its own bit and leaves just the one
  // SetFogColor set.
  EXPECT_EQ(t.fogFlags, rastermill::kFogColourSet);
  float out[4] = {};
  driver->GetFogColor(out);
  EXPECT_EQ(out[3], 0.4f);
  driver->SetFogDensity(0.5f);
  driver->SetFogStart(10);
  driver->SetFogEnd(20);
  EXPECT_EQ(t.fogStart, 10.0f);
  EXPECT_EQ(t.fogEnd, 20.0f);

  float r = 0, g = 0, b = 0;
  driver->GetAmbientColor(&r, &g, &b);
  EXPECT_EQ(g, 0.3f);
  driver->SetAmbientColor(1, 0.5f, 0.25f);
  driver->GetAmbientColor(&r, nullptr, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(b, 0.25f);
  EXPECT_EQ(t.ambient[3], 0.0f);
}

TEST_F(DriverTest, EightLightSlotsTakeTheFirstFreeAndIgnoreOthersIndices) {
  CDirectX* driver = MakeDriver();
  const TransformState& t = driver->Transform();
  char storage[10];
  // Distinct addresses that stand for lights. No GKLight exists behind them, so this works only
  // while the driver stores and compares the pointers without reading through them.
  const auto light = [&storage](int i) { return reinterpret_cast<GKLight*>(&storage[i]); };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(driver->AddLight(light(i)), i);
  EXPECT_EQ(driver->AddLight(light(8)), -1);
  EXPECT_EQ(driver->AddLight(nullptr), -1);
  driver->RemoveLight(3);
  EXPECT_EQ(driver->GetLight(3), nullptr);
  EXPECT_EQ(t.lights[3].on, 0);
  EXPECT_EQ(driver->AddLight(light(9)), 3);
  EXPECT_EQ(driver->GetLight(3), light(9));

  driver->EnableLight(5, 0);
  EXPECT_EQ(t.lights[5].on, 0);
  // Replacing the light in an occupied slot also switches it on again after the EnableLight above.
  driver->SetLight(5, light(8));
  EXPECT_EQ(t.lights[5].on, 1);
  EXPECT_EQ(driver->GetLight(5), light(8));

  // Out of range, negative included: nothing happens.
  for (int32_t index : {-1, 8, INT32_MIN, INT32_MAX}) {
    driver->RemoveLight(index);
    driver->EnableLight(index, 0);
    driver->SetLight(index, light(0));
    EXPECT_EQ(driver->GetLight(index), nullptr) << index;
  }
  // All eight still on means that no bad index was clamped or wrapped onto a real slot.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.lights[i].on, 1) << i;

  // Empty slots are left alone.
  driver->RemoveLight(6);
  driver->EnableLight(6, 1);
  // SetLight only replaces; filling an empty slot is left to AddLight.
  driver->SetLight(6, light(0));
  EXPECT_EQ(driver->GetLight(6), nullptr);
  EXPECT_EQ(t.lights[6].on, 0);
}

}  // namespace
}  // namespace rmtest
